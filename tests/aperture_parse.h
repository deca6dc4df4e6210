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
#include "Common/parser.h"
#include "support/parse_text.h"

namespace aperturetest {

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

    std::vector<Aperture*> Apertures() const {
        std::vector<Aperture*> all;
        for (Aperture* a = context.apertures.first; a != nullptr; a = a->next) all.push_back(a);
        return all;
    }
    std::vector<ApertureMacro*> Macros() const {
        std::vector<ApertureMacro*> all;
        for (ApertureMacro* m = context.macros.first; m != nullptr; m = m->next) all.push_back(m);
        return all;
    }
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

// The table links agree both ways and end at the recorded last record.
inline bool TableLinked(const ApertureTable& table) {
    const Aperture* previous = nullptr;
    for (const Aperture* a = table.first; a != nullptr; a = a->next) {
        if (a->previous != previous) return false;
        previous = a;
    }
    return previous == table.last;
}

inline bool ListLinked(const MacroList& list) {
    const ApertureMacro* previous = nullptr;
    for (const ApertureMacro* m = list.first; m != nullptr; m = m->next) {
        if (m->previous != previous) return false;
        previous = m;
    }
    return previous == list.last;
}

}  // namespace aperturetest

#endif
