// Index files, 1 of 4: the tree (ndx.h says how the file is laid out).
#include "database/ndx.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "platform/files.h"
#include "platform/little_endian.h"

NdxIoCounts ndx_io;

namespace {

// Node access. Child j is the child left of key j (j = n: right of the last
// key); it lies at offset 1 + j * E, so item i's right child is child i + 1.
inline int count(const NodeBuffer* b) {
  return node_key_count(b);
}
inline uint16_t child(const IndexTree& t, const NodeBuffer* b, int j) {
  return node_child(t, b, j);
}
inline void set_child(const IndexTree& t, NodeBuffer* b, int j, uint16_t page) {
  put_u16(b->image + 1 + j * t.entry_size, page);
}
inline uint8_t* item(const IndexTree& t, NodeBuffer* b, int i) {
  return b->image + 3 + i * t.entry_size;
}
inline const uint8_t* item(const IndexTree& t, const NodeBuffer* b, int i) {
  return node_item(t, b, i);
}
inline uint16_t item_record(const uint8_t* it) {
  return item_record_number(it);
}
inline bool is_leaf(const IndexTree& t, const NodeBuffer* b) {
  return child(t, b, 0) == 0;
}

void set_root(IndexTree& t, uint16_t page) {
  put_u16(t.header + hdr_root_page, page);
}
void set_next(IndexTree& t, uint16_t page) {
  put_u16(t.header + hdr_next_page, page);
}

std::string damaged_text(const IndexTree& t, const char* what) {
  return std::string(" : ") + what + " : " + t.name;
}

void seek_page(const IndexTree& t, uint16_t page) {
  if (platform::file_seek(t.handle, static_cast<uint32_t>(page) * ndx_page_size) < 0)
    raise_error(err_seek, t.name);
}

void write_image(const IndexTree& t, uint16_t page, const uint8_t* image) {
  seek_page(t, page);
  if (platform::file_write(t.handle, image, ndx_page_size) != ndx_page_size)
    raise_error(err_write, t.name);
  ++ndx_io.writes;
}

void write_back(const IndexTree& t, NodeBuffer* b) {
  if (b->page != 0 && b->changed) {
    write_image(t, b->page, b->image);
    b->changed = false;
  }
}

// A node must fit its page.
void check_count(const IndexTree& t, int n) {
  if (n > t.max_keys) ndx_damaged(t);
}

// Reads a node page into the buffer. A page beyond the end of the file, or
// one whose count is above the maximum, is damage. A page that the file holds
// only in part is taken when the part covers the node's keys (files copied
// between systems may lose the tail of their last block).
void read_page(const IndexTree& t, NodeBuffer* b, uint16_t page) {
  seek_page(t, page);
  long got = platform::file_read(t.handle, b->image, ndx_page_size);
  if (got < 0) raise_error(err_read, t.name);
  ++ndx_io.reads;
  if (got < 3) ndx_damaged(t);
  int n = b->image[0];
  if (n > t.max_keys || got < 3 + n * t.entry_size) ndx_damaged(t);
  if (got < ndx_page_size) std::memset(b->image + got, 0, ndx_page_size - got);
  // Record 0 is no record: a walk would take it for the end of the index.
  for (int i = 0; i < n; ++i) {
    if (item_record(item(t, b, i)) == 0) ndx_damaged(t);
  }
}

// The buffer for a page: the one holding it, else the first free buffer, else
// the one unused for the most lookups (the first in chain order on a tie). The
// current leaf's buffer is never aged and never taken. A new page is made by
// writing the taken buffer's image at its place, which extends the file.
NodeBuffer* fetch(IndexTree& t, uint16_t page, bool create) {
  if (!create && (page == 0 || page >= ndx_next_page(t))) ndx_damaged(t);
  NodeBuffer* found = nullptr;
  NodeBuffer* free_buffer = nullptr;
  for (NodeBuffer* b = t.chain; b; b = b->next) {
    if (b->page == 0) {
      free_buffer = b;
      break;
    }
    if (b != t.current_leaf && b->age < 0x7FFF) ++b->age;
    if (b->page == page) found = b;
  }
  if (found) {
    found->age = 0;
    return found;
  }
  NodeBuffer* victim = free_buffer;
  if (!victim) {
    for (NodeBuffer* b = t.chain; b; b = b->next) {
      if (b == t.current_leaf) continue;
      if (!victim || b->age > victim->age) victim = b;
    }
    if (!victim) ndx_damaged(t);  // a chain of one buffer holding the current leaf
    write_back(t, victim);
  }
  if (create) {
    write_image(t, page, victim->image);
  } else {
    victim->page = 0;  // an error while reading leaves the buffer free
    read_page(t, victim, page);
  }
  victim->page = page;
  victim->age = 0;
  victim->changed = false;
  return victim;
}

// Hands out the next page as a new node with no keys.
NodeBuffer* new_node(IndexTree& t, uint16_t& page) {
  page = ndx_next_page(t);
  if (page >= 0xFFFF)
    raise_error(err_index_damaged, damaged_text(t, "index file full, REINDEX it"));
  NodeBuffer* b = fetch(t, page, true);
  set_next(t, static_cast<uint16_t>(page + 1));
  b->image[0] = 0;
  set_child(t, b, 0, 0);
  b->changed = true;
  return b;
}

// Compares the search key (and t.carry_record when not 0) with an item: <0
// when the search pair is smaller. A character search key shorter than the
// key compares equal to every key that it leads; an empty one is smaller
// than everything.
int compare_item(const IndexTree& t, const uint8_t* it) {
  int c;
  if (t.numeric) {
    c = compare_numeric(t.key, it + 2);
  } else {
    if (t.key_text_length == 0) return -1;
    c = std::memcmp(t.key, it + 2, t.key_text_length);
  }
  if (c == 0 && t.carry_record != 0) {
    uint16_t r = item_record(it);
    c = t.carry_record < r ? -1 : t.carry_record > r ? 1 : 0;
  }
  return c;
}

// Position of the first item not smaller than the search pair (n when every
// item is smaller); equal tells whether that item equals it.
int scan(const IndexTree& t, const NodeBuffer* b, bool& equal) {
  int n = count(b);
  for (int i = 0; i < n; ++i) {
    int c = compare_item(t, item(t, b, i));
    if (c <= 0) {
      equal = c == 0;
      return i;
    }
  }
  equal = false;
  return n;
}

void load_pair(IndexTree& t, const uint8_t* it) {
  std::memcpy(t.key, it + 2, t.key_length);
  t.key_text_length = t.key_length;
  t.carry_record = item_record(it);
}

// Copies item src's pair (record and key, not its child) into item dst.
void copy_pair(const IndexTree& t, uint8_t* dst, const uint8_t* src) {
  std::memmove(dst, src, 2 + t.key_length);
}

// Writes the carried pair and child into an item.
void store_carry(const IndexTree& t, uint8_t* it) {
  put_u16(it, t.carry_record);
  std::memcpy(it + 2, t.key, t.key_length);
  put_u16(it + 2 + t.key_length, t.carry_page);
}

void check_depth(const IndexTree& t, int depth) {
  if (depth > ndx_max_depth) ndx_damaged(t);
}

// Descends from page to its leftmost (first) or rightmost leaf and makes its
// first or last item current. Returns that item's record, 0 for an empty leaf.
uint16_t descend_to_leaf(IndexTree& t, uint16_t page, bool first) {
  for (int depth = 0;; ++depth) {
    check_depth(t, depth);
    NodeBuffer* b = fetch(t, page, false);
    int n = count(b);
    if (is_leaf(t, b)) {
      if (n == 0) {
        t.current_leaf = nullptr;
        return 0;
      }
      t.current_leaf = b;
      t.current_item = first ? 0 : n - 1;
      return item_record(item(t, b, t.current_item));
    }
    page = child(t, b, first ? 0 : n);
  }
}

// ---- insertion ----

int h_of(const IndexTree& t) {
  return t.max_keys / 2;
}

// Splits the full node at page, the carry going to position i. The node keeps
// the first h + 1 items of the merged sequence when it is a leaf (the pair
// promoted stays in it) and h when it is inner; the new node takes the rest.
// The carry becomes the promoted pair with the new page as its child.
void split(IndexTree& t, uint16_t page, int i) {
  const int E = t.entry_size, m = t.max_keys, h = h_of(t);
  uint8_t seq[2 * ndx_page_size];  // max_keys + 1 items: at most 509 + E bytes
  NodeBuffer* old = fetch(t, page, false);
  const bool leaf = is_leaf(t, old);
  std::memcpy(seq, item(t, old, 0), i * E);
  store_carry(t, seq + i * E);
  std::memcpy(seq + (i + 1) * E, item(t, old, i), (m - i) * E);
  if (leaf) {
    for (int j = 0; j <= m; ++j) put_u16(seq + j * E + 2 + t.key_length, 0);
  }

  uint16_t new_page;
  NodeBuffer* fresh = new_node(t, new_page);
  const uint8_t* promoted = seq + h * E;
  fresh->image[0] = static_cast<uint8_t>(m - h);
  set_child(t, fresh, 0, leaf ? 0 : get_u16(promoted + 2 + t.key_length));
  std::memcpy(item(t, fresh, 0), seq + (h + 1) * E, (m - h) * E);
  fresh->changed = true;

  old = fetch(t, page, false);
  int keep = leaf ? h + 1 : h;
  std::memcpy(item(t, old, 0), seq, keep * E);
  old->image[0] = static_cast<uint8_t>(keep);
  old->changed = true;

  if (leaf) {
    if (i <= h) {
      t.current_leaf = old;
      t.current_item = i;
    } else {
      t.current_leaf = fresh;
      t.current_item = i - h - 1;
    }
  }
  load_pair(t, promoted);
  t.carry_page = new_page;
}

void insert_at(IndexTree& t, uint16_t page, int depth) {
  if (page == 0) return;
  check_depth(t, depth);
  NodeBuffer* b = fetch(t, page, false);
  if (count(b) == 0 && child(t, b, 0) != 0) {
    set_child(t, b, 0, 0);
    b->changed = true;
  }
  bool equal;
  int i = scan(t, b, equal);
  insert_at(t, child(t, b, i), depth + 1);
  if (t.carry_record == 0) return;

  b = fetch(t, page, false);
  int n = count(b);
  if (n < t.max_keys) {
    uint8_t* at = item(t, b, i);
    std::memmove(at + t.entry_size, at, (n - i) * t.entry_size);
    store_carry(t, at);
    b->image[0] = static_cast<uint8_t>(n + 1);
    b->changed = true;
    if (is_leaf(t, b)) {
      t.current_leaf = b;
      t.current_item = i;
    }
    t.carry_record = 0;
    t.carry_page = 0;
    return;
  }
  split(t, page, i);
}

// ---- deletion ----

// Removes item i of a node.
void remove_item(IndexTree& t, NodeBuffer* b, int i) {
  int n = count(b);
  uint8_t* at = item(t, b, i);
  std::memmove(at, at + t.entry_size, (n - i - 1) * t.entry_size);
  b->image[0] = static_cast<uint8_t>(n - 1);
  b->changed = true;
}

// Appends the items of right to left, with the separator sep between them
// (carrying right's first child) when the nodes are inner ones; the current
// item follows its pair. The caller drops right from the parent.
void merge_nodes(IndexTree& t, NodeBuffer* left, NodeBuffer* right, const uint8_t* sep, bool leaf) {
  const int E = t.entry_size, K = t.key_length;
  const int nl = count(left), nr = count(right);
  int at = nl;
  check_count(t, nl + nr + (leaf ? 0 : 1));
  if (!leaf) {
    uint8_t* dst = item(t, left, at++);
    copy_pair(t, dst, sep);
    put_u16(dst + 2 + K, child(t, right, 0));
  }
  std::memcpy(item(t, left, at), item(t, right, 0), nr * E);
  left->image[0] = static_cast<uint8_t>(at + nr);
  left->changed = true;
  if (t.current_leaf == right) {
    t.current_leaf = left;
    t.current_item += at;
  }
}

// Child c at position i of parent p fell below h keys: borrow from a sibling
// or merge with it. Returns true when the parent falls below h keys.
bool rebalance(IndexTree& t, uint16_t parent_page, int i) {
  const int E = t.entry_size, K = t.key_length, h = h_of(t);
  NodeBuffer* p = fetch(t, parent_page, false);
  const int np = count(p);
  if (np == 0 || i > np) return false;  // nothing to balance against
  const uint16_t c_page = child(t, p, i);

  if (i < np) {
    // With the right sibling.
    const uint16_t r_page = child(t, p, i + 1);
    if (r_page == c_page || r_page == parent_page || c_page == parent_page) ndx_damaged(t);
    NodeBuffer* c = fetch(t, c_page, false);
    NodeBuffer* r = fetch(t, r_page, false);
    p = fetch(t, parent_page, false);
    const int nc = count(c), nr = count(r);
    const bool leaf = is_leaf(t, c);
    const int k = (nr - h + 1) / 2;
    uint8_t* sep = item(t, p, i);
    if (k > 0) {
      check_count(t, nc + k);  // inner: the separator and k - 1 items of r
      int at = nc;
      if (!leaf) {
        uint8_t* dst = item(t, c, at++);
        copy_pair(t, dst, sep);
        put_u16(dst + 2 + K, child(t, r, 0));
        std::memcpy(item(t, c, at), item(t, r, 0), (k - 1) * E);
      } else {
        std::memcpy(item(t, c, at), item(t, r, 0), k * E);
      }
      c->image[0] = static_cast<uint8_t>(nc + k);
      const uint8_t* up = item(t, r, k - 1);
      copy_pair(t, sep, up);
      set_child(t, r, 0, leaf ? 0 : get_u16(up + 2 + K));
      std::memmove(item(t, r, 0), item(t, r, k), (nr - k) * E);
      r->image[0] = static_cast<uint8_t>(nr - k);
      c->changed = r->changed = p->changed = true;
      if (t.current_leaf == r) {
        if (t.current_item >= k) {
          t.current_item -= k;
        } else {
          t.current_leaf = c;
          t.current_item += nc;
        }
      }
      return false;
    }
    merge_nodes(t, c, r, sep, leaf);  // r's page is abandoned
    remove_item(t, p, i);
    return count(p) < h;
  }

  // C is the rightmost child: with the left sibling.
  const uint16_t l_page = child(t, p, i - 1);
  if (l_page == c_page || l_page == parent_page || c_page == parent_page) ndx_damaged(t);
  NodeBuffer* c = fetch(t, c_page, false);
  NodeBuffer* l = fetch(t, l_page, false);
  p = fetch(t, parent_page, false);
  const int nc = count(c), nl = count(l);
  const bool leaf = is_leaf(t, c);
  const int k = (nl - h + 1) / 2;
  uint8_t* sep = item(t, p, i - 1);
  if (k > 0) {
    check_count(t, nc + k);
    std::memmove(item(t, c, k), item(t, c, 0), nc * E);
    if (!leaf) {
      uint8_t* dst = item(t, c, k - 1);
      copy_pair(t, dst, sep);
      put_u16(dst + 2 + K, child(t, c, 0));
      std::memcpy(item(t, c, 0), item(t, l, nl - k + 1), (k - 1) * E);
      const uint8_t* up = item(t, l, nl - k);
      set_child(t, c, 0, get_u16(up + 2 + K));
      copy_pair(t, sep, up);
    } else {
      std::memcpy(item(t, c, 0), item(t, l, nl - k), k * E);
      copy_pair(t, sep, item(t, l, nl - k - 1));
    }
    c->image[0] = static_cast<uint8_t>(nc + k);
    l->image[0] = static_cast<uint8_t>(nl - k);
    c->changed = l->changed = p->changed = true;
    if (t.current_leaf == c) t.current_item += k;
    if (t.current_leaf == l && t.current_item >= nl - k) {
      t.current_leaf = c;
      t.current_item -= nl - k;
    }
    return false;
  }
  merge_nodes(t, l, c, sep, leaf);  // c's page is abandoned
  p->image[0] = static_cast<uint8_t>(np - 1);
  p->changed = true;
  return np - 1 < h;
}

// Copies the last pair of the rightmost leaf under page into item dst_index
// of node dst_page (keeping that item's child).
void refresh_separator(IndexTree& t, uint16_t page, uint16_t dst_page, int dst_index) {
  for (int depth = 0;; ++depth) {
    check_depth(t, depth);
    NodeBuffer* b = fetch(t, page, false);
    int n = count(b);
    if (is_leaf(t, b)) {
      if (n == 0) return;
      uint8_t last[2 + ndx_max_key_length];
      std::memcpy(last, item(t, b, n - 1), 2 + t.key_length);
      NodeBuffer* d = fetch(t, dst_page, false);
      copy_pair(t, item(t, d, dst_index), last);
      d->changed = true;
      return;
    }
    page = child(t, b, n);
  }
}

bool delete_at(IndexTree& t, uint16_t page, int depth, bool& found) {
  if (page == 0) return false;
  check_depth(t, depth);
  NodeBuffer* b = fetch(t, page, false);
  bool equal;
  int i = scan(t, b, equal);
  const int h = h_of(t);
  if (!equal || i == count(b)) {
    if (is_leaf(t, b)) return false;
    if (delete_at(t, child(t, b, i), depth + 1, found)) return rebalance(t, page, i);
    return false;
  }
  if (is_leaf(t, b)) {
    remove_item(t, b, i);
    found = true;
    if (t.current_leaf == b && t.current_item >= i && t.current_item > 0) --t.current_item;
    return count(b) < h;
  }

  // The pair is key i of an inner node, and the last pair of the rightmost
  // leaf under child i: remove it there and repeat the leaf's new last pair
  // here.
  uint16_t path[ndx_max_depth + 2];
  int d = 0;
  path[0] = child(t, b, i);
  for (;;) {
    check_depth(t, depth + d + 1);
    NodeBuffer* n = fetch(t, path[d], false);
    if (is_leaf(t, n)) break;
    path[d + 1] = child(t, n, count(n));
    ++d;
  }
  NodeBuffer* leaf = fetch(t, path[d], false);
  if (count(leaf) == 0) return false;  // the tree does not hold the pair where it must
  remove_item(t, leaf, count(leaf) - 1);
  found = true;
  bool emptied = count(leaf) == 0;
  if (!emptied) refresh_separator(t, path[d], page, i);
  bool shortage = count(leaf) < h;
  for (int j = d; j >= 1 && shortage; --j) {
    NodeBuffer* parent = fetch(t, path[j - 1], false);
    shortage = rebalance(t, path[j - 1], count(parent));
  }
  // A leaf left empty (a node of one or two keys) took its new largest pair
  // from its sibling while it was rebalanced.
  if (emptied) refresh_separator(t, path[0], page, i);
  if (shortage) return rebalance(t, page, i);
  return false;
}

}  // namespace

// ---- public operations ----

bool ndx_is_open(const IndexTree& t) {
  return t.handle >= 0;
}
uint16_t ndx_root_page(const IndexTree& t) {
  return get_u16(t.header + hdr_root_page);
}
uint16_t ndx_next_page(const IndexTree& t) {
  return get_u16(t.header + hdr_next_page);
}

void ndx_damaged(const IndexTree& t) {
  raise_error(err_index_damaged, damaged_text(t, "index file damaged"));
}

int compare_numeric(const uint8_t* a, const uint8_t* b) {
  bool neg_a = a[0] & 0x80, neg_b = b[0] & 0x80;
  if (neg_a != neg_b) return neg_a ? -1 : 1;
  int c = std::memcmp(a, b, ndx_numeric_key_length);
  return neg_a ? -c : c;
}

int compare_pairs(const IndexTree& t, const uint8_t* a, const uint8_t* b) {
  int c = t.numeric ? compare_numeric(a + 2, b + 2) : std::memcmp(a + 2, b + 2, t.key_length);
  if (c != 0) return c;
  uint16_t ra = item_record(a), rb = item_record(b);
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

namespace {

void free_buffers(IndexTree& t) {
  t.chain = &t.buffers[0];
  for (int i = 0; i < ndx_node_buffers; ++i) {
    NodeBuffer& b = t.buffers[i];
    b.page = 0;
    b.age = 0;
    b.changed = false;
    b.next = i + 1 < ndx_node_buffers ? &t.buffers[i + 1] : nullptr;
    std::memset(b.image, 0, ndx_page_size);
  }
  t.current_leaf = nullptr;
  t.current_item = 0;
  t.carry_record = 0;
  t.carry_page = 0;
  t.failed = false;
}

void set_name(IndexTree& t, const char* name) {
  std::strncpy(t.name, name, ndx_name_size - 1);
  t.name[ndx_name_size - 1] = 0;
}

}  // namespace

void ndx_open(IndexTree& t, const char* name, bool read_only) {
  set_name(t, name);
  free_buffers(t);
  int handle = platform::file_open(
      name, read_only ? platform::OpenMode::read : platform::OpenMode::read_write);
  if (handle < 0) raise_error(err_open, t.name);
  std::memset(t.header, 0, ndx_page_size);
  long got = platform::file_read(handle, t.header, ndx_page_size);
  if (got < 0) {
    platform::file_close(handle);
    raise_error(err_read, t.name);
  }
  ++ndx_io.reads;

  // The header must describe a tree this code can walk safely; a file that
  // does not is closed untouched.
  const int key_length = t.header[hdr_key_length_2] - 2;
  const int e = t.header[hdr_entry_size];
  const int m = t.header[hdr_max_keys];
  t.key_length = key_length;
  t.entry_size = e;
  t.max_keys = m;
  t.numeric = t.header[hdr_numeric_width] != 0;
  if (got < hdr_expression + 1 || key_length < 1 || key_length > ndx_max_key_length ||
      e != key_length + 4 || m < 2 || m > (ndx_page_size - 3) / e ||
      (t.numeric && key_length != ndx_numeric_key_length) || ndx_next_page(t) == 0 ||
      ndx_root_page(t) >= ndx_next_page(t)) {
    platform::file_close(handle);
    ndx_damaged(t);
  }
  t.handle = handle;
  put_u16(t.header + hdr_in_use, 0);
}

const char* ndx_expression(const IndexTree& t, char* out) {
  const char* text = reinterpret_cast<const char*>(t.header + hdr_expression);
  size_t n = strnlen(text, ndx_expression_size);
  if (n > ndx_expression_limit) n = ndx_expression_limit;
  std::memcpy(out, text, n);
  out[n] = 0;
  return out;
}

void ndx_read_expression(const char* name, char* out) {
  int handle = platform::file_open(name, platform::OpenMode::read);
  if (handle < 0) raise_error(err_open, name);
  uint8_t header[ndx_page_size] = {};
  long got = platform::file_read(handle, header, ndx_page_size);
  platform::file_close(handle);
  if (got < 0) raise_error(err_read, name);
  const char* text = reinterpret_cast<const char*>(header + hdr_expression);
  size_t n = strnlen(text, ndx_expression_size);
  if (n > ndx_expression_limit) n = ndx_expression_limit;
  std::memcpy(out, text, n);
  out[n] = 0;
}

void ndx_create(IndexTree& t, const char* name, const char* expression, int key_length,
                int numeric_width, const char* create_as) {
  set_name(t, name);
  std::memset(t.header, 0, ndx_page_size);
  std::strncpy(reinterpret_cast<char*>(t.header + hdr_expression), expression,
               ndx_expression_size - 1);
  put_u16(t.header + hdr_in_use, 0);
  set_root(t, 0);
  set_next(t, 1);
  t.key_length = key_length;
  t.entry_size = key_length + 4;
  t.max_keys = (ndx_page_size - 3) / t.entry_size;
  t.numeric = numeric_width != 0;
  t.header[hdr_key_length_2] = static_cast<uint8_t>(key_length + 2);
  t.header[hdr_entry_size] = static_cast<uint8_t>(t.entry_size);
  t.header[hdr_max_keys] = static_cast<uint8_t>(t.max_keys);
  t.header[hdr_numeric_width] = static_cast<uint8_t>(numeric_width);
  int handle = platform::file_create(create_as ? create_as : name);
  if (handle < 0) raise_error(err_create, t.name);
  if (platform::file_write(handle, t.header, ndx_page_size) != ndx_page_size) {
    platform::file_close(handle);
    raise_error(err_write, t.name);
  }
  t.handle = handle;
  ++ndx_io.writes;
  free_buffers(t);
}

void ndx_flush(IndexTree& t) {
  if (t.failed) return;
  for (NodeBuffer* b = t.chain; b; b = b->next) write_back(t, b);
}

namespace {

// An index that lost a change (an insert or delete cut short, or changed
// pages that could not be written) no longer holds its data file's keys,
// and its pages may hold half a split. Its header is written with no next
// page, which every later opening refuses as a damaged index, rather than
// letting a later run use it and silently miss records; INDEX ON builds it
// again. Best effort: the file has just failed, and a second failure here is
// not reported over the first.
void unusable_image(const uint8_t* header, uint8_t* image) {
  std::memcpy(image, header, ndx_page_size);
  put_u16(image + hdr_in_use, 0);
  put_u16(image + hdr_next_page, 0);
}

void mark_unusable(const IndexTree& t) {
  uint8_t image[ndx_page_size];
  unusable_image(t.header, image);
  if (platform::file_seek(t.handle, 0) < 0) return;
  platform::file_write(t.handle, image, ndx_page_size);
}

}  // namespace

void ndx_mark_stale(IndexTree& t) {
  if (!ndx_is_open(t)) return;
  t.failed = true;
  uint8_t image[ndx_page_size];
  unusable_image(t.header, image);
  if (platform::file_seek(t.handle, 0) < 0) raise_error(err_seek, t.name);
  if (platform::file_write(t.handle, image, ndx_page_size) != ndx_page_size)
    raise_error(err_write, t.name);
}

void ndx_mark_stale(const char* name) {
  int handle = platform::file_open(name, platform::OpenMode::read_write);
  if (handle < 0) raise_error(err_open, name);
  uint8_t header[ndx_page_size] = {};
  uint8_t image[ndx_page_size];
  int error = 0;
  if (platform::file_read(handle, header, ndx_page_size) < 0)
    error = err_read;
  else if (platform::file_seek(handle, 0) < 0)
    error = err_seek;
  else {
    unusable_image(header, image);
    if (platform::file_write(handle, image, ndx_page_size) != ndx_page_size) error = err_write;
  }
  if (platform::file_close(handle) < 0 && error == 0) error = err_close;
  if (error != 0) raise_error(error, name);
}

void ndx_close(IndexTree& t) {
  if (!ndx_is_open(t)) return;
  if (t.failed) {
    mark_unusable(t);
    ndx_abandon(t);
    return;
  }
  try {
    ndx_flush(t);
    write_image(t, 0, t.header);
  } catch (const NumberedError&) {
    // Closed all the same, so that a second close does not fail again.
    mark_unusable(t);
    ndx_abandon(t);
    throw;
  }
  put_u16(t.header + hdr_in_use, 0xFFFF);
  int handle = t.handle;
  t.handle = -1;
  t.current_leaf = nullptr;
  if (platform::file_close(handle) < 0) raise_error(err_close, t.name);
}

void ndx_abandon(IndexTree& t) {
  if (!ndx_is_open(t)) return;
  platform::file_close(t.handle);
  t.handle = -1;
  t.current_leaf = nullptr;
  put_u16(t.header + hdr_in_use, 0xFFFF);
  for (NodeBuffer* b = t.chain; b; b = b->next) b->page = 0;
}

void ndx_attach_buffers(IndexTree& t, NodeBuffer* extra, int n) {
  NodeBuffer* last = t.chain;
  while (last->next) last = last->next;
  for (int i = 0; i < n; ++i) {
    extra[i].page = 0;
    extra[i].age = 0;
    extra[i].changed = false;
    extra[i].next = i + 1 < n ? &extra[i + 1] : nullptr;
    std::memset(extra[i].image, 0, ndx_page_size);
  }
  if (n > 0) last->next = extra;
}

void ndx_detach_buffers(IndexTree& t) {
  NodeBuffer* own_last = &t.buffers[ndx_node_buffers - 1];
  for (NodeBuffer* b = own_last->next; b; b = b->next) {
    if (ndx_is_open(t) && !t.failed) write_back(t, b);
    if (t.current_leaf == b) t.current_leaf = nullptr;
  }
  own_last->next = nullptr;
}

NodeBuffer* node_fetch(IndexTree& t, uint16_t page) {
  return fetch(t, page, false);
}

void ndx_set_key(IndexTree& t, const uint8_t* text, int len, bool leading) {
  if (t.numeric) {
    std::memcpy(t.key, text, ndx_numeric_key_length);
    t.key_text_length = ndx_numeric_key_length;
    return;
  }
  if (len > t.key_length) len = t.key_length;
  std::memcpy(t.key, text, len);
  if (leading) {
    t.key_text_length = len;
    return;
  }
  std::memset(t.key + len, ' ', t.key_length - len);
  t.key_text_length = t.key_length;
}

uint16_t ndx_search(IndexTree& t) {
  uint16_t page = ndx_root_page(t);
  for (int depth = 0;; ++depth) {
    if (page == 0) return 0;
    check_depth(t, depth);
    NodeBuffer* b = fetch(t, page, false);
    if (count(b) == 0) return 0;
    bool equal;
    int i = scan(t, b, equal);
    if (is_leaf(t, b)) {
      if (!equal) return 0;
      t.current_leaf = b;
      t.current_item = i;
      return item_record(item(t, b, i));
    }
    page = child(t, b, i);
  }
}

uint16_t ndx_first(IndexTree& t) {
  uint16_t root = ndx_root_page(t);
  if (root == 0) {
    t.current_leaf = nullptr;
    return 0;
  }
  return descend_to_leaf(t, root, true);
}

uint16_t ndx_last(IndexTree& t) {
  uint16_t root = ndx_root_page(t);
  if (root == 0) {
    t.current_leaf = nullptr;
    return 0;
  }
  return descend_to_leaf(t, root, false);
}

uint16_t ndx_current_record(const IndexTree& t) {
  const NodeBuffer* b = t.current_leaf;
  if (!b || t.current_item < 0 || t.current_item >= count(b)) return 0;
  return item_record(item(t, b, t.current_item));
}

bool ndx_current_matches(const IndexTree& t) {
  const uint8_t* k = ndx_current_key(t);
  if (!k) return false;
  if (t.numeric) return std::memcmp(t.key, k, ndx_numeric_key_length) == 0;
  return t.key_text_length > 0 && std::memcmp(t.key, k, t.key_text_length) == 0;
}

const uint8_t* ndx_current_key(const IndexTree& t) {
  const NodeBuffer* b = t.current_leaf;
  if (!b || t.current_item < 0 || t.current_item >= count(b)) return nullptr;
  return item(t, b, t.current_item) + 2;
}

uint16_t ndx_step(IndexTree& t, bool forward) {
  NodeBuffer* leaf = t.current_leaf;
  if (!leaf) return 0;
  const int n = count(leaf);
  if (n == 0) return 0;
  if (t.current_item >= n) t.current_item = n - 1;
  if (t.current_item < 0) t.current_item = 0;
  if (forward && t.current_item < n - 1) return item_record(item(t, leaf, ++t.current_item));
  if (!forward && t.current_item > 0) return item_record(item(t, leaf, --t.current_item));

  // To the neighbouring leaf: find the current leaf's place from the root by
  // its first pair and enter the nearest sibling subtree in the direction of
  // travel.
  uint8_t saved_key[ndx_max_key_length + 1];
  const int saved_length = t.key_text_length;
  const uint16_t saved_carry = t.carry_record;
  std::memcpy(saved_key, t.key, sizeof saved_key);
  uint8_t edge[2 + ndx_max_key_length];  // the pair the next leaf must lie beyond
  std::memcpy(edge, item(t, leaf, forward ? n - 1 : 0), 2 + t.key_length);
  load_pair(t, item(t, leaf, 0));

  uint16_t sibling = 0;
  uint16_t page = ndx_root_page(t);
  for (int depth = 0; page != 0; ++depth) {
    check_depth(t, depth);
    NodeBuffer* b = fetch(t, page, false);
    if (is_leaf(t, b)) break;
    bool equal;
    int i = scan(t, b, equal);
    int nb = count(b);
    if (forward && i < nb) sibling = child(t, b, i + 1);
    if (!forward && i > 0) sibling = child(t, b, i - 1);
    page = child(t, b, i);
  }
  std::memcpy(t.key, saved_key, sizeof saved_key);
  t.key_text_length = saved_length;
  t.carry_record = saved_carry;

  if (sibling == 0) {
    t.current_leaf = leaf;
    t.current_item = forward ? n - 1 : 0;
    return 0;
  }
  uint16_t r = descend_to_leaf(t, sibling, forward);
  // Progress: the next leaf's pairs lie beyond this one's, or the tree is
  // damaged (a walk that could otherwise visit a leaf again and never end).
  if (!t.current_leaf) ndx_damaged(t);
  int c = compare_pairs(t, item(t, t.current_leaf, t.current_item), edge);
  if (forward ? c <= 0 : c >= 0) ndx_damaged(t);
  return r;
}

namespace {

void insert_pair(IndexTree& t, uint16_t record) {
  t.key_text_length = t.key_length;
  t.carry_record = record;
  t.carry_page = 0;
  const uint16_t old_root = ndx_root_page(t);
  insert_at(t, old_root, 0);
  if (t.carry_record == 0) return;
  uint16_t root;
  NodeBuffer* b = new_node(t, root);
  b->image[0] = 1;
  set_child(t, b, 0, old_root);
  store_carry(t, item(t, b, 0));
  b->changed = true;
  set_root(t, root);
  if (old_root == 0) {
    t.current_leaf = b;
    t.current_item = 0;
  }
  t.carry_record = 0;
  t.carry_page = 0;
}

bool delete_pair(IndexTree& t, uint16_t record) {
  t.key_text_length = t.key_length;
  t.carry_record = record;
  bool found = false;
  const uint16_t root = ndx_root_page(t);
  delete_at(t, root, 0, found);
  if (root != 0) {
    NodeBuffer* b = fetch(t, root, false);
    if (count(b) == 0) {
      set_root(t, child(t, b, 0));
      if (t.current_leaf == b) t.current_leaf = nullptr;
    }
  }
  t.carry_record = 0;
  return found;
}

}  // namespace

// Only a change that completes clears the failed mark it sets (see
// IndexTree::failed).
// (A caller that has marked the tree failed for a longer change, as
// build_index does, keeps its mark.)
void ndx_insert(IndexTree& t, uint16_t record) {
  const bool was_failed = t.failed;
  t.failed = true;
  insert_pair(t, record);
  t.failed = was_failed;
}

bool ndx_delete(IndexTree& t, uint16_t record) {
  const bool was_failed = t.failed;
  t.failed = true;
  bool found = delete_pair(t, record);
  t.failed = was_failed;
  return found;
}

void ndx_update_current(IndexTree& t, uint16_t record, const uint8_t* new_key) {
  if (ndx_current_record(t) != record || record == 0) raise_error(err_index_sync, t.name);
  std::memcpy(t.key, ndx_current_key(t), t.key_length);
  ndx_delete(t, record);
  std::memcpy(t.key, new_key, t.key_length);
  ndx_insert(t, record);
}

void ndx_make_empty_root(IndexTree& t) {
  uint16_t page;
  new_node(t, page);
  set_root(t, page);
}
