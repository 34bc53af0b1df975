// An independent reader of index files for the tests: walks the tree in the
// file bytes and checks the invariants of a sound tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ndx_test {

inline uint16_t le16(const std::vector<uint8_t>& f, size_t at) {
  return f[at] | f[at + 1] << 8;
}

// Reads the whole tree from the file bytes and checks the invariants; returns
// the pairs of the leaves from left to right.
struct Walker {
  const std::vector<uint8_t>& f;
  int key_length, e, max_keys;
  std::vector<std::pair<std::vector<uint8_t>, uint16_t>> leaves;
  int leaf_depth = -1;
  std::vector<bool> seen;
  std::string fault;

  explicit Walker(const std::vector<uint8_t>& file) : f(file) {
    key_length = f[6] - 2;
    e = f[7];
    max_keys = f[8];
    seen.assign(f.size() / 512 + 1, false);
  }
  const uint8_t* page(uint16_t p) { return f.data() + 512 * p; }

  // Walks page p; last_pair receives the largest pair of its subtree.
  void walk(uint16_t p, int depth, bool root, std::vector<uint8_t>& last_key, uint16_t& last_rec) {
    if (!fault.empty()) return;
    if (p == 0 || 512u * (p + 1) > f.size()) {
      fault = "page out of file " + std::to_string(p);
      return;
    }
    if (seen[p]) {
      fault = "page reached twice";
      return;
    }
    seen[p] = true;
    const uint8_t* n = page(p);
    int count = n[0];
    if (count > max_keys) fault = "count above maximum";
    if (!root && count < max_keys / 2)
      fault = "node less than half full: page " + std::to_string(p);
    if (count == 0 && !root) fault = "empty non-root node";
    uint16_t left = n[1] | n[2] << 8;
    auto item = [&](int i) { return n + 3 + i * e; };
    auto right_of = [&](int i) {
      return uint16_t(item(i)[2 + key_length] | item(i)[3 + key_length] << 8);
    };
    if (left == 0) {
      if (leaf_depth == -1) leaf_depth = depth;
      if (leaf_depth != depth) fault = "leaves at different depths";
      for (int i = 0; i < count; ++i) {
        if (right_of(i) != 0) fault = "leaf with a child";
        leaves.emplace_back(std::vector<uint8_t>(item(i) + 2, item(i) + 2 + key_length),
                            uint16_t(item(i)[0] | item(i)[1] << 8));
      }
      if (count > 0) {
        last_key = leaves.back().first;
        last_rec = leaves.back().second;
      }
      return;
    }
    for (int i = 0; i <= count; ++i) {
      uint16_t c = i == 0 ? left : right_of(i - 1);
      std::vector<uint8_t> sub_key;
      uint16_t sub_rec = 0;
      walk(c, depth + 1, false, sub_key, sub_rec);
      if (!fault.empty()) return;
      if (i < count) {
        std::vector<uint8_t> k(item(i) + 2, item(i) + 2 + key_length);
        uint16_t r = item(i)[0] | item(i)[1] << 8;
        if (k != sub_key || r != sub_rec)
          fault =
              "inner key is not the largest pair of its left subtree: page " + std::to_string(p);
      } else {
        last_key = sub_key;
        last_rec = sub_rec;
      }
    }
  }

  // Empty string when sound.
  std::string check() {
    uint16_t root = le16(f, 2);
    if (root == 0) return "";
    std::vector<uint8_t> k;
    uint16_t r;
    walk(root, 0, true, k, r);
    return fault;
  }
};

}  // namespace ndx_test
