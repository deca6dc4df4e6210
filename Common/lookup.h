/*
 * Indexes beside the aperture table and the macro list, so that finding an
 * aperture by D code, a macro by name, and the redefinition checks of AD
 * and AM take constant time however many definitions a file makes.  The
 * lists stay what they are (their order, their records); an index only
 * points into them, and lookups give the record that a walk of the list
 * from its first record would find.
 *
 * An index is made at the first definition that needs it, from what the
 * list holds then, and released with TearDownParse.  A list without an
 * index (one that could not be had, or a list made by hand) is walked.
 */
#ifndef COMMON_LOOKUP_H
#define COMMON_LOOKUP_H

#include <stdint.h>

struct Aperture;
struct ApertureTable;
struct ApertureMacro;
struct MacroList;

enum { HighestDCode = 9999 }; /* D codes are read with at most four digits */

/* The aperture of the table with the D code, or none; the table walked
 * when it has no index or the code lies outside 1 to 9999. */
Aperture* FindAperture(const ApertureTable* table, int32_t dCode);
/* Notes the table's record as the one of its D code (the caller has found
 * none earlier).  1, or -1 when the index cannot be had; the index is made
 * from the table's records other than this one. */
int32_t IndexAperture(ApertureTable* table, Aperture* record);
void ReleaseApertureIndex(ApertureTable* table);

/* The macro of the list named exactly by the length bytes of name, or
 * none; `except` is never given (the record being defined). */
ApertureMacro* LookUpMacro(const MacroList* list, const char* name, int32_t length, const ApertureMacro* except);
/* Notes the list's record under its name (the caller has found none
 * earlier).  1, or -1 when the index cannot be had or grown. */
int32_t IndexMacro(MacroList* list, ApertureMacro* record);
void ReleaseMacroIndex(MacroList* list);

#endif
