/*
 * Growing lists: texts and arrays of doubles that start with ListStep
 * entries and grow by half their size (at least ListStep) zero-filled
 * entries, through the ImagingKernel, with the caller's tag.  Growing by
 * a fixed step copied the whole list at every step wherever the allocator
 * could not grow the block in place: quadratic (a 1.2 MB macro body took
 * 43 s under the address sanitizer).  By half, all the copies of a list
 * add up to at most three times its final size.
 */
#include "lists.h"

#include <stddef.h>
#include <stdint.h>

#include "../host/ImagingKernel.h"
#include "results.h"

/* A new block of ListStep entries of size bytes (the kernel's blocks come
 * zero-filled), or none. */
static void* StartList(size_t size, int32_t line, const wchar_t* module) {
    return AllocBlock(ListStep, size, line, module);
}

/* Grows a full block of *capacity entries of size bytes by half of them
 * (at least ListStep, at most up to INT32_MAX entries), zero-filled.  1,
 * or -1 when it cannot grow: the block is released and *block cleared. */
static int32_t GrowList(void** block, int32_t* capacity, size_t size, int32_t line, const wchar_t* module) {
    void* grown = nullptr;
    int32_t more = *capacity / 2 > ListStep ? *capacity / 2 : ListStep;
    if (more > INT32_MAX - *capacity) more = INT32_MAX - *capacity;
    if (more > 0) {
        grown = ReallocBlock(*block, (static_cast<size_t>(*capacity) + static_cast<size_t>(more)) * size, line, module);
    }
    if (grown == nullptr) {
        FreeBlock(*block, line, module);
        *block = nullptr;
        return ResultNoMemory;
    }
    FillBytes(static_cast<char*>(grown) + static_cast<size_t>(*capacity) * size, 0, static_cast<size_t>(more) * size);
    *block = grown;
    *capacity += more;
    return ResultSuccess;
}

/* A new zero-filled text of ListStep characters, or none. */
char* StartText(int32_t line, const wchar_t* module) {
    return static_cast<char*>(StartList(1, line, module));
}

/* Appends one character to a text of *capacity bytes, growing it when it
 * becomes full, so that it stays terminated.  1, or -1 when growing fails:
 * the text is released and the field and its length cleared. */
int32_t AppendCharacter(char** text, int32_t* length, int32_t* capacity, char c, int32_t line, const wchar_t* module) {
    (*text)[*length] = c;
    *length += 1;
    if (*length < *capacity) {
        return ResultSuccess;
    }
    void* block = *text;
    int32_t result = GrowList(&block, capacity, 1, line, module);
    *text = static_cast<char*>(block);
    if (result != ResultSuccess) {
        *length = 0;
    }
    return result;
}

/* A new zero-filled array of ListStep values, or none. */
double* StartValues(int32_t line, const wchar_t* module) {
    return static_cast<double*>(StartList(sizeof(double), line, module));
}

/* Appends one value to an array of *capacity values, growing it when it
 * becomes full.  1, or -1 when growing fails: the array is released and the
 * field and its count cleared. */
int32_t AppendValue(double** values, int32_t* count, int32_t* capacity, double value, int32_t line,
                    const wchar_t* module) {
    (*values)[*count] = value;
    *count += 1;
    if (*count < *capacity) {
        return ResultSuccess;
    }
    void* block = *values;
    int32_t result = GrowList(&block, capacity, sizeof(double), line, module);
    *values = static_cast<double*>(block);
    if (result != ResultSuccess) {
        *count = 0;
    }
    return result;
}
