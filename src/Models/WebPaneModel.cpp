#include "Models/WebPaneModel.h"

#include "Services/GoalEngine.h"

namespace korvane {

WebPaneModel::WebPaneModel(QObject *parent)
    : QObject(parent), engine_(std::make_unique<GoalEngine>(QStringLiteral("Web"))) {}

WebPaneModel::~WebPaneModel() = default;

void WebPaneModel::setWorking(bool working) {
    if (working_ != working) {
        working_ = working;
        emit workingChanged();
    }
}

} // namespace korvane
