/*
 * The size index of the aperture table (see sizes.h).
 *
 * For each of the first two parameters a search tree holds one node per
 * record: the value's key (its bits, ordered as the doubles are: -0 just
 * below +0; a NaN never raises and is not kept) and the record's order, its
 * place in the table.  The tree is ordered by key, then order, and every
 * node knows the smallest order of the live nodes below it, so that the
 * smallest order of the records whose value lies in a range of keys is
 * found in one descent.  A value given again (a redefinition) kills the
 * record's old node and adds a new one; the dead are dropped when they
 * outnumber the living.  The tree is a scapegoat tree: an insertion that
 * lands too deep rebuilds the subtree that lost its balance, so no order
 * of insertions, however chosen, makes a descent long.
 *
 * All blocks come from the imaging kernel; a block that cannot be had
 * drops the index and ends the definition with -1.  A table the index
 * cannot describe (a record without a D code of 1 to 9999, or two of one
 * code: only tables made by hand) has none, and its passes walk.
 */
#include "sizes.h"

#include <stdint.h>
#include <string.h>

#include "../host/ImagingKernel.h"
#include "AD.h"
#include "lookup.h"
#include "results.h"

#define MODULE_TAG L"Common/sizes"
#define TAG_LINE __LINE__, MODULE_TAG

namespace {

const int32_t kNone = -1;
const int32_t kNoOrder = INT32_MAX;
const int32_t kDeepest = 160; /* far beyond the height a scapegoat tree of 2^31 nodes reaches */

struct SizeNode {
    int64_t key;      /* the value's key */
    int32_t order;    /* the record's place in the table */
    int32_t code;     /* the record's D code */
    int32_t left;     /* smaller nodes, or kNone */
    int32_t right;    /* larger nodes, or kNone */
    int32_t size;     /* nodes in this subtree, dead ones included */
    int32_t minOrder; /* smallest order of a live node of this subtree, or kNoOrder */
    int32_t live;     /* 1 until the record's value changes */
};

struct SizeTree {
    SizeNode* nodes; /* owned block of capacity nodes */
    int32_t count;   /* nodes in use, dead ones included */
    int32_t capacity;
    int32_t root; /* or kNone */
    int32_t liveCount;
};

} // namespace

/* What the index keeps of a D code's record: order + 1 (0 none yet), and
 * node + 1 of each parameter's value (0 none). */
struct CodeSizes {
    int32_t order;
    int32_t node[2];
};

enum { SizeCodesPerPage = 100, SizePages = HighestDCode / SizeCodesPerPage + 1 };

struct SizePage {
    CodeSizes codes[SizeCodesPerPage];
};

struct SizeIndex {
    SizeTree trees[2];          /* parameter 0 and parameter 1 */
    int32_t nextOrder;          /* the order of the next new record */
    SizePage* pages[SizePages]; /* owned; made when a code of theirs is first noted */
};

namespace {

int64_t KeyOf(double value) {
    int64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits >= 0 ? bits : bits ^ INT64_MAX;
}

double ValueOf(int64_t key) {
    int64_t bits = key >= 0 ? key : key ^ INT64_MAX;
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

const int64_t kLowestKey = static_cast<int64_t>(0x800FFFFFFFFFFFFFull); /* -infinity */
const int64_t kHighestKey = 0x7FF0000000000000ll;                       /* +infinity */

int32_t MinOrder(const SizeTree* tree, int32_t node) {
    return node == kNone ? kNoOrder : tree->nodes[node].minOrder;
}

int32_t SizeOf(const SizeTree* tree, int32_t node) {
    return node == kNone ? 0 : tree->nodes[node].size;
}

/* Recomputes a node's size and smallest order from its children. */
void Refresh(SizeTree* tree, int32_t node) {
    SizeNode* n = &tree->nodes[node];
    n->size = 1 + SizeOf(tree, n->left) + SizeOf(tree, n->right);
    int32_t best = n->live ? n->order : kNoOrder;
    int32_t left = MinOrder(tree, n->left), right = MinOrder(tree, n->right);
    if (left < best) best = left;
    if (right < best) best = right;
    n->minOrder = best;
}

/* Node a before node b: by key, then order, then node number (a record
 * given the same value again has a dead node of the same key and order;
 * the number, which grows with every node and whose order the rebuilds
 * keep, tells them apart). */
bool Before(const SizeTree* tree, int32_t a, int32_t b) {
    const SizeNode* x = &tree->nodes[a];
    const SizeNode* y = &tree->nodes[b];
    if (x->key != y->key) return x->key < y->key;
    if (x->order != y->order) return x->order < y->order;
    return a < b;
}

/* Lists the nodes of a subtree in order into out; the count. */
int32_t Flatten(const SizeTree* tree, int32_t node, int32_t* out) {
    int32_t count = 0;
    int32_t stack[kDeepest + 2];
    int32_t depth = 0;
    while (node != kNone || depth > 0) {
        while (node != kNone) {
            if (depth >= kDeepest + 2) return -1;
            stack[depth++] = node;
            node = tree->nodes[node].left;
        }
        node = stack[--depth];
        out[count++] = node;
        node = tree->nodes[node].right;
    }
    return count;
}

/* A balanced tree of the listed nodes; its root. */
int32_t Build(SizeTree* tree, const int32_t* list, int32_t count) {
    if (count <= 0) return kNone;
    int32_t middle = count / 2;
    int32_t node = list[middle];
    tree->nodes[node].left = Build(tree, list, middle);
    tree->nodes[node].right = Build(tree, list + middle + 1, count - middle - 1);
    Refresh(tree, node);
    return node;
}

/* Rebuilds the subtree of node balanced; its new root (the same subtree
 * unchanged when the list cannot be had). */
int32_t Rebalance(SizeTree* tree, int32_t node) {
    int32_t size = SizeOf(tree, node);
    int32_t* list = static_cast<int32_t*>(AllocBlock(static_cast<size_t>(size), sizeof(int32_t), TAG_LINE));
    if (list == nullptr) return node;
    int32_t count = Flatten(tree, node, list);
    int32_t root = count == size ? Build(tree, list, count) : node;
    FreeBlock(list, TAG_LINE);
    return root;
}

/* Adds a node; 1, or -1 when the nodes cannot grow. */
int32_t Insert(SizeTree* tree, int64_t key, int32_t order, int32_t code, int32_t* added) {
    if (tree->count == tree->capacity) {
        if (tree->capacity > INT32_MAX / 4) return ResultNoMemory;
        int32_t capacity = tree->capacity ? tree->capacity * 2 : 8;
        SizeNode* grown = static_cast<SizeNode*>(
            ReallocBlock(tree->nodes, sizeof(SizeNode) * static_cast<size_t>(capacity), TAG_LINE));
        if (grown == nullptr) return ResultNoMemory;
        tree->nodes = grown;
        tree->capacity = capacity;
    }
    int32_t node = tree->count++;
    SizeNode* n = &tree->nodes[node];
    n->key = key;
    n->order = order;
    n->code = code;
    n->left = n->right = kNone;
    n->size = 1;
    n->minOrder = order;
    n->live = 1;
    tree->liveCount++;
    *added = node;

    int32_t path[kDeepest];
    int32_t depth = 0;
    int32_t* link = &tree->root;
    while (*link != kNone) {
        if (depth == kDeepest) return ResultNoMemory; /* cannot happen in a balanced tree */
        path[depth++] = *link;
        link = Before(tree, node, *link) ? &tree->nodes[*link].left : &tree->nodes[*link].right;
    }
    *link = node;
    for (int32_t i = depth - 1; i >= 0; --i) Refresh(tree, path[i]);

    /* Too deep (beyond log 3/2 of the size): rebuild the lowest ancestor
     * whose child on the path holds more than 2/3 of it. */
    int32_t limit = 1;
    for (int64_t reach = 1; reach < tree->count; reach = reach * 3 / 2 + 1) ++limit;
    if (depth <= limit) return ResultSuccess;
    int32_t child = node;
    for (int32_t i = depth - 1; i >= 0; --i) {
        int32_t parent = path[i];
        if (3 * static_cast<int64_t>(SizeOf(tree, child)) > 2 * static_cast<int64_t>(SizeOf(tree, parent))) {
            int32_t rebuilt = Rebalance(tree, parent);
            if (i == 0) {
                tree->root = rebuilt;
            } else {
                SizeNode* above = &tree->nodes[path[i - 1]];
                if (above->left == parent)
                    above->left = rebuilt;
                else
                    above->right = rebuilt;
            }
            for (int32_t j = i - 1; j >= 0; --j) Refresh(tree, path[j]);
            break;
        }
        child = parent;
    }
    return ResultSuccess;
}

/* Marks a node dead and updates its ancestors. */
void Kill(SizeTree* tree, int32_t node) {
    int32_t path[kDeepest];
    int32_t depth = 0;
    for (int32_t at = tree->root; at != kNone && depth < kDeepest;) {
        path[depth++] = at;
        if (at == node) break;
        at = Before(tree, node, at) ? tree->nodes[at].left : tree->nodes[at].right;
    }
    tree->nodes[node].live = 0;
    tree->liveCount--;
    for (int32_t i = depth - 1; i >= 0; --i) Refresh(tree, path[i]);
}

/* The smallest order of a live node with a key from lo to hi. */
int32_t SmallestOrderIn(const SizeTree* tree, int64_t lo, int64_t hi) {
    const SizeNode* nodes = tree->nodes;
    int32_t split = tree->root;
    while (split != kNone) {
        if (nodes[split].key < lo)
            split = nodes[split].right;
        else if (nodes[split].key > hi)
            split = nodes[split].left;
        else
            break;
    }
    if (split == kNone) return kNoOrder;
    int32_t best = nodes[split].live ? nodes[split].order : kNoOrder;
    for (int32_t x = nodes[split].left; x != kNone;) {
        if (nodes[x].key >= lo) {
            if (nodes[x].live && nodes[x].order < best) best = nodes[x].order;
            int32_t right = MinOrder(tree, nodes[x].right);
            if (right < best) best = right;
            x = nodes[x].left;
        } else {
            x = nodes[x].right;
        }
    }
    for (int32_t y = nodes[split].right; y != kNone;) {
        if (nodes[y].key <= hi) {
            if (nodes[y].live && nodes[y].order < best) best = nodes[y].order;
            int32_t left = MinOrder(tree, nodes[y].left);
            if (left < best) best = left;
            y = nodes[y].right;
        } else {
            y = nodes[y].left;
        }
    }
    return best;
}

CodeSizes* EntryOf(SizeIndex* index, int32_t code, int32_t make);

/* Drops the dead nodes of parameter k's tree and rebuilds it balanced,
 * renumbering the living and their references in the codes' entries.  1,
 * or -1 without the memory. */
int32_t Compact(SizeTree* tree, SizeIndex* index, int32_t k) {
    int32_t* list = static_cast<int32_t*>(AllocBlock(static_cast<size_t>(tree->count), sizeof(int32_t), TAG_LINE));
    SizeNode* kept =
        static_cast<SizeNode*>(AllocBlock(static_cast<size_t>(tree->capacity), sizeof(SizeNode), TAG_LINE));
    int32_t count = (list && kept) ? Flatten(tree, tree->root, list) : -1;
    if (count < 0) {
        FreeBlock(list, TAG_LINE);
        FreeBlock(kept, TAG_LINE);
        return ResultNoMemory;
    }
    int32_t live = 0;
    for (int32_t i = 0; i < count; ++i) {
        const SizeNode* n = &tree->nodes[list[i]];
        if (!n->live) continue;
        kept[live] = *n;
        EntryOf(index, n->code, 0)->node[k] = live + 1;
        list[live] = live;
        ++live;
    }
    FreeBlock(tree->nodes, TAG_LINE);
    tree->nodes = kept;
    tree->count = live;
    tree->liveCount = live;
    tree->root = Build(tree, list, live);
    FreeBlock(list, TAG_LINE);
    return ResultSuccess;
}

/* The distance of two keys, a below b, and the key halfway (the keys span
 * more than an int64_t's range). */
uint64_t Span(int64_t a, int64_t b) {
    return static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}
int64_t Halfway(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + Span(a, b) / 2);
}

/* The keys of the values e that raise the magnification m against d: from
 * *lo to *hi; false when there are none. */
bool RaisingKeys(double d, double m, int64_t* lo, int64_t* hi) {
    if (!SizesFarApart(ValueOf(kHighestKey), d) || !SizesCloseAt(ValueOf(kLowestKey), d, m)) return false;
    /* the first key far enough above d */
    int64_t below = kLowestKey, at = kHighestKey;
    if (SizesFarApart(ValueOf(below), d)) {
        at = below;
    } else {
        while (Span(below, at) > 1) {
            int64_t middle = Halfway(below, at);
            if (SizesFarApart(ValueOf(middle), d))
                at = middle;
            else
                below = middle;
        }
    }
    *lo = at;
    /* the last key still close at m */
    int64_t close = kLowestKey, above = kHighestKey;
    if (SizesCloseAt(ValueOf(above), d, m)) {
        close = above;
    } else {
        while (Span(close, above) > 1) {
            int64_t middle = Halfway(close, above);
            if (SizesCloseAt(ValueOf(middle), d, m))
                close = middle;
            else
                above = middle;
        }
    }
    *hi = close;
    return *lo <= *hi;
}

/* The index's entry of a D code from 1 to HighestDCode; none when its
 * page is not there and cannot be made (made only when `make` is 1). */
CodeSizes* EntryOf(SizeIndex* index, int32_t code, int32_t make) {
    SizePage** page = &index->pages[code / SizeCodesPerPage];
    if (*page == nullptr) {
        if (!make) return nullptr;
        *page = static_cast<SizePage*>(AllocBlock(1, sizeof(SizePage), TAG_LINE));
        if (*page == nullptr) return nullptr;
    }
    return &(*page)->codes[code % SizeCodesPerPage];
}

double ParameterOf(const Aperture* aperture, int32_t index) {
    if (aperture->params == nullptr || index >= aperture->paramCount) return 0.0;
    return aperture->params[index];
}

/* Puts a record's current values into the trees under its order (given
 * a new one when it has none). */
int32_t Note(SizeIndex* index, const Aperture* record) {
    int32_t code = record->dCode;
    CodeSizes* entry = EntryOf(index, code, 1);
    if (entry == nullptr) return ResultNoMemory;
    if (entry->order == 0) entry->order = ++index->nextOrder;
    int32_t order = entry->order - 1;
    for (int32_t k = 0; k < 2; ++k) {
        SizeTree* tree = &index->trees[k];
        if (entry->node[k] != 0) {
            Kill(tree, entry->node[k] - 1);
            entry->node[k] = 0;
        }
        double value = ParameterOf(record, k);
        if (value != value) continue; /* a NaN never raises */
        int32_t added = kNone;
        if (Insert(tree, KeyOf(value), order, code, &added) != ResultSuccess) return ResultNoMemory;
        entry->node[k] = added + 1;
        if (tree->count - tree->liveCount > tree->liveCount + 1024 && Compact(tree, index, k) != ResultSuccess)
            return ResultNoMemory;
    }
    return ResultSuccess;
}

} // namespace

void ReleaseSizeIndex(ApertureTable* table) {
    if (table->sizes != nullptr) {
        FreeBlock(table->sizes->trees[0].nodes, TAG_LINE);
        FreeBlock(table->sizes->trees[1].nodes, TAG_LINE);
        for (int32_t i = 0; i < SizePages; ++i) FreeBlock(table->sizes->pages[i], TAG_LINE);
    }
    FreeBlock(table->sizes, TAG_LINE);
    table->sizes = nullptr;
}

int32_t IndexSizes(ApertureTable* table, Aperture* defined) {
    if (defined->dCode < 1 || defined->dCode > HighestDCode) {
        ReleaseSizeIndex(table);
        return ResultSuccess;
    }
    if (table->sizes == nullptr) {
        SizeIndex* index = static_cast<SizeIndex*>(AllocBlock(1, sizeof(SizeIndex), TAG_LINE));
        if (index == nullptr) return ResultNoMemory;
        index->trees[0].root = index->trees[1].root = kNone;
        table->sizes = index;
        /* the records already there, in the table's order */
        for (Aperture* record = table->first; record != nullptr; record = record->next) {
            if (record->dCode < 1 || record->dCode > HighestDCode) {
                ReleaseSizeIndex(table);
                return ResultSuccess;
            }
            CodeSizes* entry = EntryOf(index, record->dCode, 1);
            if (entry == nullptr) {
                ReleaseSizeIndex(table);
                return ResultNoMemory;
            }
            if (entry->order != 0) {
                ReleaseSizeIndex(table);
                return ResultSuccess;
            }
            if (record == defined) {
                entry->order = ++index->nextOrder;
                continue;
            }
            if (Note(index, record) != ResultSuccess) {
                ReleaseSizeIndex(table);
                return ResultNoMemory;
            }
        }
    }
    if (Note(table->sizes, defined) != ResultSuccess) {
        ReleaseSizeIndex(table);
        return ResultNoMemory;
    }
    return ResultSuccess;
}

int32_t SizesMayRaise(const ApertureTable* table, const Aperture* defined, double m) {
    const SizeIndex* index = table->sizes;
    if (m == ValueOf(kHighestKey)) return 0;
    if (index == nullptr || !(m > 0.0)) return 1;
    if (defined->dCode < 1 || defined->dCode > HighestDCode) return 1;
    const CodeSizes* entry = EntryOf(const_cast<SizeIndex*>(index), defined->dCode, 0);
    if (entry == nullptr || entry->order == 0) return 1;
    int32_t order = entry->order - 1;
    for (int32_t k = 0; k < 2; ++k) {
        int64_t lo, hi;
        if (RaisingKeys(ParameterOf(defined, k), m, &lo, &hi) && SmallestOrderIn(&index->trees[k], lo, hi) < order)
            return 1;
    }
    return 0;
}
