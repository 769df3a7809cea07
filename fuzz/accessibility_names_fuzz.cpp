#include "FuzzChunks.h"

#include "Services/AccessibilityNames.h"
#include "Services/Text.h"

#include <cstdlib>

using namespace korvane;

// What another application says about its elements over the accessibility
// bus: role and action names, and the names, descriptions and values that
// become an element's label in a coaching prompt.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = fuzz::wholeText(data, size);
    accessibility::roleWord(text);
    accessibility::actionWord(text);
    const QString label = accessibility::labelText(text);
    if (label.contains(u'\n') || text::characterCount(label) > accessibility::kLabelCharacters + 1) {
        std::abort(); // a label is one line, within its length and the mark
    }
    accessibility::shortValueText(text);
    return 0;
}
