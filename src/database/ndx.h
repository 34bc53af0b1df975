// Index files, 1 of 4: the tree (ndx). The keys are index_keys, the
// maintenance of a work area's indexes indexing, the commands commands/data/index.cpp.
//
// Index files (.NDX): a B+-tree of 512-byte pages that keeps the records of a
// data file in the order of a key.
//
// Page p lies at file offsets 512 * p to 512 * p + 511. Numbers are 16-bit
// little-endian.
//
// Page 0, the header:
//
//   offset  size  field
//   0       2     in-use word: 0 in a file; in memory 0 = open, 0xFFFF = none
//   2       2     root_page: page of the root node, 0 when the tree has none
//   4       2     next_page: next page number to hand out, starts at 1
//   6       1     key length + 2
//   7       1     entry_size E = key length + 4
//   8       1     max_keys = 509 / E, rounded down
//   9       1     numeric width: width of the key field of a numeric key, else 0
//   10      <502  key expression as given to INDEX ON, ended by 0x00
//
// Pages 1 and up, the nodes:
//
//   offset          size     content
//   0               1        n, number of keys (0 to max_keys)
//   1               2        child page left of key 0 (0 in a leaf)
//   3 + i*E         2        record number of key i
//   5 + i*E         key len  key i
//   1 + (i+1)*E     2        child page right of key i (0 in a leaf)
//   3 + n*E         rest     unused
//
// An item is the E bytes from a key's record number to the child behind it:
// moving an item moves its right child with it.
//
// Invariants of a sound tree:
//   - the leaves, read left to right, hold every (key, record) pair of the
//     index in ascending order: by key, then by record number;
//   - key i of an inner node repeats the largest pair of the subtree under the
//     child left of it; the subtree right of the last key holds larger pairs;
//   - every node but the root holds at least max_keys / 2 keys;
//   - every leaf lies at the same depth.
//
// Character keys compare as unsigned bytes. Numeric keys are 6 bytes: bit 7
// of byte 0 is the sign, bits 0-6 hold 64 + the power of ten of the first
// significant digit, bytes 1-5 hold 10 packed decimal digits; zero is six
// zero bytes. See compare_numeric.
//
// Pages pass through a small chain of node buffers with least-recently-used
// replacement; the buffer of the current leaf is never aged, so the leaf in
// use is the last to go. Pages freed by deletions are never reused: REINDEX
// writes a compact file.
#pragma once

#include <cstdint>

inline constexpr int ndx_page_size = 512;
inline constexpr int ndx_node_buffers = 6;
inline constexpr int ndx_name_slots = 7;
inline constexpr int ndx_name_size = 16;  // 15 characters and the terminator
// Two keys must fit a node (509 / E >= 2), and E must fit its byte.
inline constexpr int ndx_max_key_length = 250;
inline constexpr int ndx_numeric_key_length = 6;
inline constexpr int ndx_expression_size = ndx_page_size - 10;
// A key expression is read back as at most this many characters.
inline constexpr int ndx_expression_limit = 254;
// Deeper than any sound tree can grow (every node has at least two children,
// and there are fewer than 65,536 pages); a walk that goes deeper has met a
// cycle.
inline constexpr int ndx_max_depth = 20;

// Header offsets.
inline constexpr int hdr_in_use = 0;
inline constexpr int hdr_root_page = 2;
inline constexpr int hdr_next_page = 4;
inline constexpr int hdr_key_length_2 = 6;
inline constexpr int hdr_entry_size = 7;
inline constexpr int hdr_max_keys = 8;
inline constexpr int hdr_numeric_width = 9;
inline constexpr int hdr_expression = 10;

struct NodeBuffer {
  uint16_t page = 0;  // 0: free
  uint16_t age = 0;   // lookups since last use (15 bits, saturating)
  bool changed = false;
  NodeBuffer* next = nullptr;
  // Zero-initialised like the rest, so that a static array of buffers needs
  // no code at start-up and its pages stay untouched until an index uses them.
  uint8_t image[ndx_page_size] = {};
};

// Counters of page transfers, for measurements.
struct NdxIoCounts {
  uint64_t reads = 0;
  uint64_t writes = 0;
};
extern NdxIoCounts ndx_io;

// One open (or closed) index: the master index of a work area, or the scratch
// index of SORT.
struct IndexTree {
  uint8_t header[ndx_page_size];
  NodeBuffer buffers[ndx_node_buffers];
  NodeBuffer* chain = nullptr;  // the buffers in use, in chain order
  int handle = -1;
  char name[ndx_name_size] = {};  // file name, for error texts

  // Facts of the header, checked when the index is opened or created.
  int key_length = 0;
  int entry_size = 0;
  int max_keys = 0;
  bool numeric = false;

  // The pair being inserted or deleted, and the child page carried up by a
  // split.
  uint16_t carry_record = 0;
  uint16_t carry_page = 0;
  // The search or insert key and its length: the key length, or shorter for
  // a FIND that need only lead the key.
  uint8_t key[ndx_max_key_length + 1];
  int key_text_length = 0;

  // Position: the buffer holding the leaf of the current key, and the item.
  NodeBuffer* current_leaf = nullptr;
  int current_item = 0;

  // Set while an insert or a delete is under way, and left set when an error
  // (a read, write or positioning failure, damage found on the way) cuts it
  // short: the node buffers may then hold half a split or merge, so closing
  // the index gives the file back without writing them. The index then lacks
  // the change, and its pages may already hold part of it: the close writes
  // a header that every later opening refuses as damaged (INDEX ON builds it
  // again), the same as after changed pages that could not be written.
  // Cleared when an index is opened or created.
  bool failed = false;
};

bool ndx_is_open(const IndexTree& t);
uint16_t ndx_root_page(const IndexTree& t);
uint16_t ndx_next_page(const IndexTree& t);

// Opens the file name (error 49), reads and checks its header (errors 51 and
// the damaged-index error). The key expression is at header + 10. An index
// opened read_only must be closed with ndx_abandon.
void ndx_open(IndexTree& t, const char* name, bool read_only = false);
// Copies the key expression of the header (at most 254 characters) into
// out[255]; returns out.
const char* ndx_expression(const IndexTree& t, char* out);
// Reads the key expression of an index file without opening it as an index
// (errors 49, 51) into out[255].
void ndx_read_expression(const char* name, char* out);
// Creates the file with an empty tree (error 48, 52); key_length 1 to 250,
// numeric_width 0 for a character key. create_as, when given, is the name the
// file is made under (a temporary name the caller renames to name once the
// index is complete); errors still name name.
void ndx_create(IndexTree& t, const char* name, const char* expression, int key_length,
                int numeric_width, const char* create_as = nullptr);
// Writes the changed node buffers and the header and closes the file.
void ndx_close(IndexTree& t);

// Marks an index stale before a command changes what its keys describe (a
// data file rewritten, key fields changed without the index): the file's
// header gets no next page, which every opening refuses as a damaged index,
// until the command's rebuild replaces the file whole. The open tree keeps
// working for reading; it counts as failed, so that closing it keeps the
// mark. Errors 49, 51, 52, 53 when the mark cannot be written: the command
// must not go on.
void ndx_mark_stale(IndexTree& t);
void ndx_mark_stale(const char* name);

// Closes the file without writing anything (a file refused after opening).
void ndx_abandon(IndexTree& t);

// Appends more buffers to the chain (used while an index is built); they
// stay in the chain until detach_extra_buffers, which writes the changed ones.
void ndx_attach_buffers(IndexTree& t, NodeBuffer* extra, int count);
void ndx_detach_buffers(IndexTree& t);
// Writes every changed buffer to its page.
void ndx_flush(IndexTree& t);

// The page image of a page through the node buffers.
NodeBuffer* node_fetch(IndexTree& t, uint16_t page);

// Reading a node image (the data tool's structure check walks the tree with
// these). Child j is the child left of key j, j = n the child right of the
// last key; an item starts with its record number, then the key.
inline int node_key_count(const NodeBuffer* b) {
  return b->image[0];
}
inline uint16_t node_child(const IndexTree& t, const NodeBuffer* b, int j) {
  const uint8_t* p = b->image + 1 + j * t.entry_size;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline const uint8_t* node_item(const IndexTree& t, const NodeBuffer* b, int i) {
  return b->image + 3 + i * t.entry_size;
}
inline uint16_t item_record_number(const uint8_t* item) {
  return static_cast<uint16_t>(item[0] | item[1] << 8);
}
// Order of two whole pairs as items hold them: by key, then by record number.
int compare_pairs(const IndexTree& t, const uint8_t* a, const uint8_t* b);

// Order of two numeric keys: <0, 0, >0.
int compare_numeric(const uint8_t* a, const uint8_t* b);

// Puts a key into the search key: text of len bytes; a character key shorter
// than the key length is padded with blanks unless leading is set.
void ndx_set_key(IndexTree& t, const uint8_t* text, int len, bool leading = false);

// Finds the search key (and t.carry_record when not 0) from the root; sets
// the current leaf and item. Returns the record number, 0 when not found.
uint16_t ndx_search(IndexTree& t);
// First and last key in index order (0 for an empty index).
uint16_t ndx_first(IndexTree& t);
uint16_t ndx_last(IndexTree& t);
// The next or previous key's record number; 0 at the end, where the current
// item becomes the last (forward) or first (backward) item.
uint16_t ndx_step(IndexTree& t, bool forward);
// The current item's record number, 0 when there is none.
uint16_t ndx_current_record(const IndexTree& t);
// True when the current item's key is led by (equals, for a whole search key)
// the search key.
bool ndx_current_matches(const IndexTree& t);
// The current item's key bytes (key_length of them), nullptr when none.
const uint8_t* ndx_current_key(const IndexTree& t);

// Inserts the search key with record number record.
void ndx_insert(IndexTree& t, uint16_t record);
// Deletes the pair (search key, record); false when it is not in the tree.
bool ndx_delete(IndexTree& t, uint16_t record);
// Replaces the current item, which must belong to record (else error 65), by
// the pair (new_key, record).
void ndx_update_current(IndexTree& t, uint16_t record, const uint8_t* new_key);
// Makes page 1 an empty root leaf (an index built over no records).
void ndx_make_empty_root(IndexTree& t);

// Building a new index in one pass (ndx_bulk.cpp). Pair k is the key at
// keys + order[k] * key_length with record number order[k] + 1; order lists
// the pairs ascending (by key, then record). ndx_bulk_fits tells whether n
// pairs can be built so into the just created, empty index t (at least one
// pair, at most ndx_bulk_pairs, and pages to spare); ndx_build_sorted then
// writes every node page once, in page order, and sets the root and the next
// page in the header, which ndx_close writes (errors 52, 53).
inline constexpr uint32_t ndx_bulk_pairs = 65534;
bool ndx_bulk_fits(const IndexTree& t, uint32_t n);
void ndx_build_sorted(IndexTree& t, const uint8_t* keys, const uint16_t* order, uint32_t n);

// Error raised for a malformed index file (a page beyond the file, a count
// above the maximum, a cycle); never returns.
[[noreturn]] void ndx_damaged(const IndexTree& t);
