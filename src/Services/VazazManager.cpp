#include "Services/VazazManager.h"

namespace korvane {

VazazManager::VazazManager(QObject *parent) : QObject(parent), engine_(QStringLiteral("Vazaz")) {}

} // namespace korvane
