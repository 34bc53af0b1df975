// The B+-tree of index files on its own: byte layout, splits, and a model
// test against an ordered multiset with an independent walker that reads the
// file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "database/ndx.h"
#include "platform/files.h"
#include "test_dbf_support.h"
#include "test_ndx_support.h"

namespace fs = std::filesystem;

using namespace ndx_test;

namespace {

struct TempDrive {
  fs::path dir;
  TempDrive() {
    dir = fs::temp_directory_path() / ("ndx_tree_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    platform::map_drive('T', dir.string());
  }
  ~TempDrive() { fs::remove_all(dir); }
  std::vector<uint8_t> read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

// "K001      ": a 10-character key of a number.
std::string key10(int i) {
  std::string k = std::to_string(i);
  return ("K" + std::string(3 - std::min<size_t>(3, k.size()), '0') + k + "          ")
      .substr(0, 10);
}

// Numeric key of an integer, made here independently of the run-time's own
// conversion.
std::vector<uint8_t> pack_int(long v) {
  std::vector<uint8_t> out(6, 0);
  if (v == 0) return out;
  std::string digits = std::to_string(v < 0 ? -v : v);
  out[0] = static_cast<uint8_t>(64 + digits.size() - 1) | (v < 0 ? 0x80 : 0);
  for (size_t i = 0; i < digits.size() && i < 10; ++i) {
    uint8_t d = digits[i] - '0';
    out[1 + i / 2] |= i % 2 ? d : d << 4;
  }
  return out;
}

struct Pair {
  std::vector<uint8_t> key;
  long value;  // numeric keys: the number; else unused
  uint16_t record;
};

// The reference order: by key (bytes, or the number), then by record.
struct PairLess {
  bool numeric;
  bool operator()(const Pair& a, const Pair& b) const {
    if (numeric) {
      if (a.value != b.value) return a.value < b.value;
    } else if (a.key != b.key) {
      return a.key < b.key;
    }
    return a.record < b.record;
  }
};

class TreeModel {
 public:
  TempDrive drive;
  IndexTree t;
  std::vector<Pair> model;
  bool numeric;
  int key_length;
  std::mt19937 rng;
  uint16_t next_record = 1;

  TreeModel(bool num, int klen, unsigned seed) : numeric(num), key_length(klen), rng(seed) {
    ndx_create(t, "T:MODEL.NDX", numeric ? "AMOUNT" : "NAME", numeric ? 6 : klen, numeric ? 8 : 0);
  }
  ~TreeModel() {
    if (ndx_is_open(t)) ndx_close(t);
  }

  Pair random_pair() {
    Pair p;
    if (numeric) {
      p.value = std::uniform_int_distribution<long>(-60, 60)(rng) * 1000003L;
      p.key = pack_int(p.value);
    } else {
      // Few distinct keys: many duplicates.
      p.key.assign(key_length, ' ');
      int len = std::uniform_int_distribution<int>(1, std::min(key_length, 3))(rng);
      for (int i = 0; i < len; ++i) p.key[i] = "ABCD"[rng() % 4];
      p.value = 0;
    }
    p.record = next_record++;
    if (next_record == 0) next_record = 1;
    return p;
  }

  void set_key(const Pair& p) { ndx_set_key(t, p.key.data(), static_cast<int>(p.key.size())); }

  void insert(const Pair& p) {
    set_key(p);
    ndx_insert(t, p.record);
    // The inserted pair is the current one.
    ASSERT_EQ(ndx_current_record(t), p.record);
    ASSERT_EQ(0, std::memcmp(ndx_current_key(t), p.key.data(), p.key.size()));
    model.insert(std::upper_bound(model.begin(), model.end(), p, PairLess{numeric}), p);
  }

  void erase_at(size_t i) {
    Pair p = model[i];
    set_key(p);
    ASSERT_TRUE(ndx_delete(t, p.record));
    model.erase(model.begin() + i);
  }

  // Moves a pair to a new key through the current-item update.
  void update_at(size_t i) {
    Pair p = model[i];
    set_key(p);
    t.carry_record = p.record;
    ASSERT_EQ(ndx_search(t), p.record);
    t.carry_record = 0;
    Pair q = random_pair();
    --next_record;
    q.record = p.record;
    ndx_update_current(t, p.record, q.key.data());
    model.erase(model.begin() + i);
    model.insert(std::upper_bound(model.begin(), model.end(), q, PairLess{numeric}), q);
  }

  void check_file() {
    ndx_flush(t);
    // The header on disk is written at close; check against the image.
    std::vector<uint8_t> f = drive.read("MODEL.NDX");
    ASSERT_GE(f.size(), 512u);
    std::memcpy(f.data(), t.header, 512);
    ASSERT_EQ(f.size(), 512u * ndx_next_page(t)) << "pages are handed out in order";
    Walker w(f);
    std::string fault = w.check();
    ASSERT_EQ(fault, "");
    ASSERT_EQ(w.leaves.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(w.leaves[i].first, model[i].key) << "at " << i;
      ASSERT_EQ(w.leaves[i].second, model[i].record) << "at " << i;
    }
  }

  void check_steps() {
    std::vector<uint16_t> forward, backward;
    for (uint16_t r = ndx_first(t); r; r = ndx_step(t, true)) forward.push_back(r);
    for (uint16_t r = ndx_last(t); r; r = ndx_step(t, false)) backward.push_back(r);
    ASSERT_EQ(forward.size(), model.size());
    ASSERT_EQ(backward.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(forward[i], model[i].record);
      ASSERT_EQ(backward[model.size() - 1 - i], model[i].record);
    }
  }

  void run(int operations) {
    for (int op = 0; op < operations; ++op) {
      int what = rng() % 10;
      // Grow for the first part, then shrink, so that merges reach the root.
      bool grow = op < operations / 2;
      if (model.empty() || what < (grow ? 6 : 3)) {
        insert(random_pair());
      } else if (what < 9) {
        erase_at(rng() % model.size());
      } else {
        update_at(rng() % model.size());
      }
      if (::testing::Test::HasFatalFailure()) return;
      check_file();
      if (::testing::Test::HasFatalFailure()) return;
      if (op % 97 == 0) check_steps();
      if (::testing::Test::HasFatalFailure()) return;
    }
    check_steps();
    // A pair that is not there is not deleted.
    Pair missing = random_pair();
    set_key(missing);
    EXPECT_FALSE(ndx_delete(t, missing.record));
    check_file();
  }
};

}  // namespace

// Header and node layout of a new index, and the empty index made for a file
// with no records.
TEST(NdxLayout, HeaderOfCharacterAndNumericKeys) {
  TempDrive drive;
  struct Case {
    const char* expr;
    int key_length, numeric_width, entry, max_keys;
  } cases[] = {{"CODE", 10, 0, 14, 36},
               {"AMOUNT", 6, 8, 10, 50},
               {"LONGNAME", 250, 0, 254, 2},
               {"MID", 123, 0, 127, 4}};
  for (const Case& c : cases) {
    IndexTree t;
    ndx_create(t, "T:LAYOUT.NDX", c.expr, c.key_length, c.numeric_width);
    ndx_make_empty_root(t);
    ndx_close(t);
    std::vector<uint8_t> f = drive.read("LAYOUT.NDX");
    ASSERT_EQ(f.size(), 1024u) << c.expr;
    EXPECT_EQ(le16(f, 0), 0);
    EXPECT_EQ(le16(f, 2), 1) << "root page";
    EXPECT_EQ(le16(f, 4), 2) << "next page";
    EXPECT_EQ(f[6], c.key_length + 2);
    EXPECT_EQ(f[7], c.entry);
    EXPECT_EQ(f[8], c.max_keys);
    EXPECT_EQ(f[9], c.numeric_width);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[10])), c.expr);
    EXPECT_EQ(f[512], 0) << "empty leaf";
    EXPECT_EQ(le16(f, 513), 0) << "leaf has no left child";
  }
}

// A 10-character key holds 36 keys a node: the 37th insertion splits the
// root leaf 19/18 under a new root of one key, the 19th pair.
TEST(NdxLayout, ThirtySeventhInsertionSplits) {
  TempDrive drive;
  IndexTree t;
  ndx_create(t, "T:SPLIT.NDX", "CODE", 10, 0);
  for (int i = 1; i <= 37; ++i) {
    std::string key = key10(i);
    ndx_set_key(t, reinterpret_cast<const uint8_t*>(key.data()), 10);
    ndx_insert(t, static_cast<uint16_t>(i));
    if (i == 36) {
      ndx_flush(t);
      EXPECT_EQ(ndx_next_page(t), 2) << "36 keys fit one leaf";
    }
  }
  ndx_close(t);
  std::vector<uint8_t> f = drive.read("SPLIT.NDX");
  ASSERT_EQ(f.size(), 4 * 512u);
  EXPECT_EQ(le16(f, 2), 3) << "new root";
  EXPECT_EQ(le16(f, 4), 4);
  const uint8_t* left = &f[512];
  const uint8_t* right = &f[1024];
  const uint8_t* root = &f[1536];
  EXPECT_EQ(left[0], 19);
  EXPECT_EQ(right[0], 18);
  EXPECT_EQ(root[0], 1);
  EXPECT_EQ(root[1] | root[2] << 8, 1) << "left child";
  EXPECT_EQ(root[3] | root[4] << 8, 19) << "record of the promoted pair";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root + 5), 10), "K019      ");
  EXPECT_EQ(root[15] | root[16] << 8, 2) << "right child";
  // Last item of the left leaf is the promoted pair, first of the right is 20.
  EXPECT_EQ(left[3 + 18 * 14] | left[4 + 18 * 14] << 8, 19);
  EXPECT_EQ(right[3] | right[4] << 8, 20);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(right + 5), 10), "K020      ");
}

// Equal keys are ordered by record number whatever the order of insertion,
// and a search with a record number finds exactly that pair.
TEST(NdxOrder, EqualKeysByRecordAndNumericSigns) {
  TempDrive drive;
  IndexTree t;
  ndx_create(t, "T:EQUAL.NDX", "CODE", 4, 0);
  const uint16_t records[] = {7, 3, 9, 1, 5};
  for (uint16_t r : records) {
    ndx_set_key(t, reinterpret_cast<const uint8_t*>("SAME"), 4);
    ndx_insert(t, r);
  }
  std::vector<uint16_t> seen;
  for (uint16_t r = ndx_first(t); r; r = ndx_step(t, true)) seen.push_back(r);
  EXPECT_EQ(seen, (std::vector<uint16_t>{1, 3, 5, 7, 9}));
  t.carry_record = 7;
  EXPECT_EQ(ndx_search(t), 7);
  EXPECT_EQ(ndx_step(t, true), 9);
  t.carry_record = 0;
  EXPECT_EQ(ndx_search(t), 1) << "without a record the first of the equal keys";
  // A leading part finds the first key it leads; an empty text nothing.
  ndx_set_key(t, reinterpret_cast<const uint8_t*>("SA"), 2, true);
  EXPECT_EQ(ndx_search(t), 1);
  ndx_set_key(t, reinterpret_cast<const uint8_t*>(""), 0, true);
  EXPECT_EQ(ndx_search(t), 0);
  // The current item must belong to the record being updated.
  t.carry_record = 5;
  ndx_set_key(t, reinterpret_cast<const uint8_t*>("SAME"), 4);
  EXPECT_EQ(ndx_search(t), 5);
  t.carry_record = 0;
  try {
    ndx_update_current(t, 7, reinterpret_cast<const uint8_t*>("OTHR"));
    ADD_FAILURE() << "no error 65";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 65);
    EXPECT_EQ(e.text, "T:EQUAL.NDX");
  }
  ndx_update_current(t, 5, reinterpret_cast<const uint8_t*>("ALSO"));
  EXPECT_EQ(ndx_first(t), 5);
  EXPECT_EQ(ndx_step(t, true), 1);
  ndx_close(t);

  // -10 < -5 < 0 < 0.05 < 5 < 12.5 < 120.
  const uint8_t minus10[6] = {0xC1, 0x10}, minus5[6] = {0xC0, 0x50}, zero[6] = {},
                small[6] = {0x3E, 0x50}, five[6] = {0x40, 0x50}, twelve5[6] = {0x41, 0x12, 0x50},
                big[6] = {0x42, 0x12};
  const uint8_t* ordered[] = {minus10, minus5, zero, small, five, twelve5, big};
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      int c = compare_numeric(ordered[i], ordered[j]);
      EXPECT_EQ(c < 0, i < j) << i << " " << j;
      EXPECT_EQ(c == 0, i == j) << i << " " << j;
    }
  }
}

// Thousands of random inserts, deletes and updates; after each one the file
// holds a sound tree with exactly the model's pairs.
TEST(NdxModel, CharacterKeysWithDuplicates) {
  TreeModel m(false, 10, 12345);
  m.run(3000);
}

TEST(NdxModel, NumericKeys) {
  TreeModel m(true, 6, 777);
  m.run(3000);
}

// Long keys make nodes of few keys and deep trees; with two or three keys a
// node a leaf may hold one key.
TEST(NdxModel, LongKeysDeepTrees) {
  for (int klen : {120, 130, 200, 250}) {
    SCOPED_TRACE(klen);
    TreeModel m(false, klen, 99 + klen);
    m.run(500);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The same operations with a trickle of records through a larger buffer
// chain, as while an index is built.
TEST(NdxModel, ExtendedBufferChain) {
  static NodeBuffer extra[22];
  TreeModel m(false, 10, 4242);
  ndx_attach_buffers(m.t, extra, 22);
  m.run(1500);
  ndx_detach_buffers(m.t);
  m.check_file();
  m.check_steps();
}

// INDEX ON writes the tree in one pass from the sorted pairs. At the node
// capacity and one past it, over several levels, with two keys a node and
// with numeric keys, the file walks as a sound tree holding every pair in
// order, and then takes insertions, deletions and updates like any other.
TEST(NdxBulk, SortedBuildIsASoundTreeThatKeepsWorking) {
  struct Case {
    bool numeric;
    int key_length;
    int pairs;
  } cases[] = {{false, 10, 1},    {false, 10, 36},   {false, 10, 37},   {false, 10, 73},
               {false, 10, 1333}, {false, 10, 1334}, {false, 10, 6000}, {false, 250, 2},
               {false, 250, 3},   {false, 250, 5},   {false, 250, 200}, {false, 130, 700},
               {true, 6, 51},     {true, 6, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key_length << " " << c.pairs);
    TreeModel m(c.numeric, c.key_length, 31 + c.pairs);
    std::vector<uint8_t> keys;
    for (int i = 0; i < c.pairs; ++i) {
      Pair p = m.random_pair();  // records 1, 2, ...
      keys.insert(keys.end(), p.key.begin(), p.key.end());
      m.model.push_back(p);
    }
    std::stable_sort(m.model.begin(), m.model.end(), PairLess{c.numeric});
    std::vector<uint16_t> order;
    for (const Pair& p : m.model) order.push_back(static_cast<uint16_t>(p.record - 1));
    ASSERT_TRUE(ndx_bulk_fits(m.t, c.pairs));
    ndx_build_sorted(m.t, keys.data(), order.data(), c.pairs);
    m.check_file();
    m.check_steps();
    m.run(150);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The largest file with the longest key fits the page numbers (32,767
// leaves of two keys and 16,386 inner nodes); no pairs, or more than a data
// file holds, are left to the key-by-key path.
TEST(NdxBulk, LargestBuildFits) {
  TempDrive drive;
  IndexTree t;
  ndx_create(t, "T:FIT.NDX", "NAME", 250, 0);
  EXPECT_TRUE(ndx_bulk_fits(t, 65534));
  EXPECT_FALSE(ndx_bulk_fits(t, 0));
  EXPECT_FALSE(ndx_bulk_fits(t, 65535));
  ndx_close(t);
}

namespace {

// Builds an index of n keys and closes it; returns its bytes.
std::vector<uint8_t> small_index(TempDrive& drive, int n) {
  IndexTree t;
  ndx_create(t, "T:BAD.NDX", "CODE", 10, 0);
  for (int i = 1; i <= n; ++i) {
    std::string key = key10(i);
    ndx_set_key(t, reinterpret_cast<const uint8_t*>(key.data()), 10);
    ndx_insert(t, static_cast<uint16_t>(i));
  }
  ndx_close(t);
  return drive.read("BAD.NDX");
}

int error_of_walk(IndexTree& t) {
  try {
    ndx_open(t, "T:BAD.NDX");
    int steps = 0;
    for (uint16_t r = ndx_first(t); r; r = ndx_step(t, true)) {
      if (++steps > 10000) return -1;  // a walk that never ends
    }
    ndx_set_key(t, reinterpret_cast<const uint8_t*>("K050"), 4, true);
    ndx_search(t);
    ndx_set_key(t, reinterpret_cast<const uint8_t*>("ZZZ"), 3);
    ndx_insert(t, 999);
    ndx_close(t);
    return 0;
  } catch (const NumberedError& e) {
    if (t.handle >= 0) platform::file_close(t.handle);
    t.handle = -1;
    return e.number;
  }
}

}  // namespace

// Malformed files end in a clear error: a child beyond the file, a count above
// the maximum, a cycle, leaves out of order, a header that cannot be.
TEST(NdxDamage, MalformedFilesEndInAnError) {
  TempDrive drive;
  const std::vector<uint8_t> good = small_index(drive, 100);  // root page 3 over leaves
  ASSERT_GT(good.size(), 4 * 512u);
  const uint16_t root = le16(good, 2);
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, uint16_t root);
  } cases[] = {
      {"child beyond the file", [](std::vector<uint8_t>& f, uint16_t r) { f[512 * r + 1] = 0x70; }},
      {"count above maximum", [](std::vector<uint8_t>& f, uint16_t) { f[512] = 200; }},
      {"root is its own child",
       [](std::vector<uint8_t>& f, uint16_t r) {
         f[512 * r + 1] = static_cast<uint8_t>(r);
         f[512 * r + 2] = 0;
       }},
      {"two children share a leaf",
       [](std::vector<uint8_t>& f, uint16_t r) {
         f[512 * r + 15] = f[512 * r + 1];
         f[512 * r + 16] = f[512 * r + 2];
       }},
      {"entry size disagrees", [](std::vector<uint8_t>& f, uint16_t) { f[7] = 20; }},
      {"one key a node", [](std::vector<uint8_t>& f, uint16_t) { f[8] = 1; }},
      {"root beyond next page", [](std::vector<uint8_t>& f, uint16_t) { f[2] = 0x50; }},
      {"file cut short", [](std::vector<uint8_t>& f, uint16_t) { f.resize(512 + 100); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    c.damage(f, root);
    drive.write("BAD.NDX", f);
    IndexTree t;
    EXPECT_EQ(error_of_walk(t), err_index_damaged) << c.what;
  }
  // The sound file walks and takes an insertion.
  drive.write("BAD.NDX", good);
  IndexTree t;
  EXPECT_EQ(error_of_walk(t), 0);
}

// Real index files written by dBASE II: walked both ways, every key found.
TEST(NdxRealFiles, WalkAndFind) {
  TempDrive drive;
  const fs::path real = fs::path(dbf_test::shared_dir()) / "realdata" / "propmgr";
  for (const char* name : {"CHART.NDX", "ACCOUNT.NDX", "CODEA.NDX", "LASTNAME.NDX", "PHONE.NDX"}) {
    SCOPED_TRACE(name);
    fs::copy_file(real / name, drive.dir / name, fs::copy_options::overwrite_existing);
    std::vector<uint8_t> f = drive.read(name);
    Walker w(f);
    ASSERT_EQ(w.check(), "");
    IndexTree t;
    ndx_open(t, (std::string("T:") + name).c_str());
    std::vector<uint16_t> forward, backward;
    for (uint16_t r = ndx_first(t); r; r = ndx_step(t, true)) forward.push_back(r);
    for (uint16_t r = ndx_last(t); r; r = ndx_step(t, false)) backward.push_back(r);
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(forward.size(), w.leaves.size());
    EXPECT_EQ(forward, backward);
    for (size_t i = 0; i < w.leaves.size(); ++i) {
      EXPECT_EQ(forward[i], w.leaves[i].second);
      ndx_set_key(t, w.leaves[i].first.data(), t.key_length);
      t.carry_record = w.leaves[i].second;
      EXPECT_EQ(ndx_search(t), w.leaves[i].second);
      t.carry_record = 0;
    }
    ndx_close(t);
  }
}

// Every byte of a real two-level index changed in turn: opening, walking both
// ways, searching and inserting end normally or in a numbered error, never in
// a crash or a walk without end.
TEST(NdxDamage, ByteFlipsOfARealIndex) {
  TempDrive drive;
  const fs::path real = fs::path(dbf_test::shared_dir()) / "realdata" / "propmgr";
  std::vector<uint8_t> good;
  {
    std::ifstream in(real / "CHART.NDX", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(good.size(), 2560u);
  std::mt19937 rng(5);
  int errors = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> f = good;
    f[at] = static_cast<uint8_t>(f[at] ^ (1 + rng() % 255));
    drive.write("BAD.NDX", f);
    IndexTree t;
    int e = error_of_walk(t);
    ASSERT_NE(e, -1) << "endless walk with byte " << at << " changed";
    if (e != 0) ++errors;
  }
  EXPECT_GT(errors, 0);
}
