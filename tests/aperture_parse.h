// A parse of a small Gerber text, in-process, for the aperture and macro
// tests: the text goes to a temporary file, is read with a context that owns
// its drawing and builds no objects, and the context is torn down when the
// helper goes out of scope.
#ifndef TESTS_APERTURE_PARSE_H
#define TESTS_APERTURE_PARSE_H

#include <string>
#include <vector>

#include "Common/AD.h"
#include "Common/AM.h"
#include "Common/lookup.h"
#include "Common/parser.h"
#include "support/parse_text.h"

namespace aperturetest {

// The records of a list from its first, following the next links.
template <typename Record>
std::vector<Record*> All(Record* first) {
    std::vector<Record*> all;
    for (Record* r = first; r != nullptr; r = r->next) all.push_back(r);
    return all;
}

// The links of a list agree both ways and end at the recorded last record.
template <typename Record>
bool Linked(const Record* first, const Record* last) {
    const Record* previous = nullptr;
    for (const Record* r = first; r != nullptr; r = r->next) {
        if (r->previous != previous) return false;
        previous = r;
    }
    return previous == last;
}

struct TextParse {
    ParseContext context{};
    int32_t result = -100;
    bool opened = false;

    explicit TextParse(const std::string& text) {
        context.ownsDrawing = 1;
        context.buildObjects = 0;
        result = testsupport::ParseText(&context, text);
        opened = result != testsupport::kNotOpened;
    }
    ~TextParse() { TearDownParse(&context); }
    TextParse(const TextParse&) = delete;
    TextParse& operator=(const TextParse&) = delete;

    std::vector<Aperture*> Apertures() const { return All(context.apertures.first); }
    std::vector<ApertureMacro*> Macros() const { return All(context.macros.first); }
    Aperture* Find(int32_t code) const { return FindAperture(&context.apertures, code); }
};

inline std::vector<double> Params(const Aperture* a) {
    if (a == nullptr || a->params == nullptr) return {};
    return std::vector<double>(a->params, a->params + a->paramCount);
}

inline std::vector<double> Primitives(const Aperture* a) {
    if (a == nullptr || a->primitives == nullptr) return {};
    return std::vector<double>(a->primitives, a->primitives + a->itemCount);
}

inline bool TableLinked(const ApertureTable& table) {
    return Linked(table.first, table.last);
}
inline bool ListLinked(const MacroList& list) {
    return Linked(list.first, list.last);
}

} // namespace aperturetest

#endif
