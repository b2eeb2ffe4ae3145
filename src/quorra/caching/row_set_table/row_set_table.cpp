// The row-set table: fingerprints are sums of one mixed value per non-empty
// word, so they do not depend on the order in which the cover keeps its
// active words; answers sit in one arena, found through one open-addressing
// table of entry numbers.
#include "quorra/caching/row_set_table/row_set_table.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/invariant.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::caching::row_set_table {

namespace {

// The finaliser of splitmix64: every input bit moves about half the output.
std::uint64_t mix(std::uint64_t x) {
    // Each step can be undone, so different inputs give different outputs; 0 maps to 0.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

// The word number is mixed before the bits are folded in, so the same bits in two different words
// add different amounts to a sum. The added constant keeps word 0 from starting at mix(0), which
// is 0.
std::uint64_t mix_word(std::uint64_t w, std::uint64_t bits) { return mix(bits ^ mix(w + 0x9E3779B97F4A7C15ULL)); }

// The rows a cover holds in word w before any branch: every bit below n_rows.
std::uint64_t full_word(std::size_t w, std::uint64_t n_rows) {
    const std::uint64_t first = static_cast<std::uint64_t>(w) * 64;
    const std::uint64_t bits = n_rows - first;
    // With 70 rows, word 1 starts at row 64, has 6 rows left and yields 0x3F. A full word is
    // handled apart because shifting by 64 is undefined. Word w must start below n_rows, or the
    // subtraction above wraps.
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// The first word of a stored node: bit 0 and 1 a left and a right child
// stored after it, bit 2 a test (kept from bit 4 up), bit 3 a value.
constexpr std::uint64_t has_left = 1;
constexpr std::uint64_t has_right = 2;
constexpr std::uint64_t has_test = 4;
constexpr std::uint64_t has_value = 8;
constexpr int test_shift = 4;

// Appends the nodes below `t` reached along the tests, in pre-order.
void encode(const tree::Tree& tree, std::uint64_t t, std::vector<std::uint64_t>& out) {
    const tree::TreeNode& node = tree.nodes[static_cast<std::size_t>(t)];
    std::uint64_t head = 0;
    const bool split = node.test.has_value();
    // Position 0 is the root, so a link of 0 means no child, and a link past the end counts as
    // none too. count_nodes applies the same test; the two must agree, since insert sizes the
    // entry by that count.
    const bool left = split && node.left != 0 && node.left < tree.nodes.size();
    const bool right = split && node.right != 0 && node.right < tree.nodes.size();
    if (split) {
        // The shift drops the top four bits, so a larger feature index would come back from decode
        // as another one.
        platform::require(*node.test < (std::uint64_t{1} << (64 - test_shift)), "Feature index out of range");
        // Feature 5 with both children gives 80 + 4 + 1 + 2 = 87, and a value adds 8.
        head = (*node.test << test_shift) | has_test | (left ? has_left : 0) | (right ? has_right : 0);
    }
    if (node.value) {
        head |= has_value;
    }
    out.push_back(head);
    out.push_back(std::bit_cast<std::uint64_t>(node.error));
    // A missing value is stored as 0.0 to keep three words per node; only has_value tells it from
    // a real 0.0.
    out.push_back(std::bit_cast<std::uint64_t>(node.value.value_or(0.0)));
    if (left) {
        encode(tree, node.left, out);
    }
    if (right) {
        encode(tree, node.right, out);
    }
}

// Reads one stored node and its subtree; returns its position in `tree`.
std::uint64_t decode(const std::uint64_t*& in, tree::Tree& tree) {
    // `in` is shared by the whole recursion: each call consumes its own three words, then its left
    // subtree, then its right, matching the order in which encode wrote them.
    const std::uint64_t head = in[0];
    tree::TreeNode node;
    if ((head & has_test) != 0) {
        node.test = head >> test_shift;
    }
    if ((head & has_value) != 0) {
        node.value = std::bit_cast<double>(in[2]);
    }
    node.error = std::bit_cast<double>(in[1]);
    in += 3;
    const std::uint64_t position = tree.nodes.size();
    tree.nodes.push_back(node);
    if ((head & has_left) != 0) {
        const std::uint64_t left = decode(in, tree);
        // The node is looked up again by position because the recursive call appends to tree.nodes
        // and may move its storage.
        tree.nodes[static_cast<std::size_t>(position)].left = left;
    }
    if ((head & has_right) != 0) {
        const std::uint64_t right = decode(in, tree);
        tree.nodes[static_cast<std::size_t>(position)].right = right;
    }
    return position;
}

std::size_t count_nodes(const tree::Tree& tree, std::uint64_t t) {
    const tree::TreeNode& node = tree.nodes[static_cast<std::size_t>(t)];
    if (!node.test) {
        return 1;
    }
    std::size_t n = 1;
    if (node.left != 0 && node.left < tree.nodes.size()) {
        n += count_nodes(tree, node.left);
    }
    if (node.right != 0 && node.right < tree.nodes.size()) {
        n += count_nodes(tree, node.right);
    }
    return n;
}

}  // namespace

RowSetTable::RowSetTable(std::size_t budget_bytes) : budget_(budget_bytes) {}

void RowSetTable::bind(const cover::Cover& cover) {
    std::uint64_t h = mix(cover.n_rows() ^ mix(cover.n_attributes() ^ mix(cover.n_classes())));
    std::uint64_t position = 0;
    const auto absorb = [&](std::span<const bitsets::Bitset> bitsets) {
        for (const bitsets::Bitset& bitset : bitsets) {
            for (const std::uint64_t word : bitset.words()) {
                // The hash is chained and `position` runs on from the attributes into the labels,
                // so a change in the order of columns or words changes the result, unlike the sum
                // in key_of.
                h = mix(h ^ mix_word(position++, word));
            }
        }
    };
    absorb(cover.attributes());
    absorb(cover.labels());
    // Without bound_, a first fingerprint equal to the initial 0 would pass for data already
    // bound.
    if (!bound_ || h != data_fingerprint_) {
        clear();
        data_fingerprint_ = h;
        bound_ = true;
    }
}

RowSetKey RowSetTable::key_of(const cover::Cover& cover, std::uint64_t levels) {
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    std::uint64_t sum = 0;
    for (std::size_t b = 0; b < limit; ++b) {
        const std::uint64_t w = index[b];
        const std::uint64_t bits = rows.word(static_cast<std::size_t>(w));
        // An emptied word may still be listed among the active ones. Skipping it gives the same
        // key as a cover that no longer lists it.
        if (bits != 0) {
            sum += mix_word(w, bits);
        }
    }
    return {mix(sum ^ mix(levels)), levels};
}

bool RowSetTable::same_rows(const Entry& entry, const cover::Cover& cover) const {
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const auto attributes = cover.attributes();
    const std::uint64_t* items = arena_.data() + entry.offset;
    for (std::size_t b = 0; b < limit; ++b) {
        const auto w = static_cast<std::size_t>(index[b]);
        std::uint64_t expected = full_word(w, cover.n_rows());
        for (std::size_t i = 0; i < entry.n_items; ++i) {
            const std::uint64_t feature = cover::feature_of(items[i]);
            const std::uint64_t word = attributes[static_cast<std::size_t>(feature)].words()[w];
            // An item with value false keeps the rows whose feature bit is 0. The complement also
            // sets bits past the last row, but `expected` started from full_word, so they stay
            // clear. An empty itemset leaves every row.
            expected &= cover::value_of(items[i]) ? word : ~word;
        }
        if (expected != rows.word(w)) {
            return false;
        }
    }
    // The itemset's rows equal the cover's on every active word, and their
    // counts are equal, so the itemset has no rows anywhere else.
    return true;
}

bool RowSetTable::find(const RowSetKey& key, const cover::Cover& cover, tree::Tree& tree) const {
    // Before the first insert there may be no slots at all, and slot_of would then mask with a
    // wrapped size.
    if (entries_.empty()) {
        return false;
    }
    // Probing must meet an empty slot to end on a miss; insert guarantees one by keeping at least
    // half the slots empty.
    for (std::size_t s = slot_of(key.fingerprint);; s = (s + 1) & (slots_.size() - 1)) {
        const std::uint32_t slot = slots_[s];
        if (slot == empty_slot) {
            return false;
        }
        const Entry& entry = entries_[slot - 1];
        // The cheap comparisons come first, and the equal counts are also what same_rows needs for
        // its conclusion to hold.
        if (entry.fingerprint == key.fingerprint && entry.levels == key.levels && entry.count == cover.count() &&
            same_rows(entry, cover)) {
            // decode appends and returns positions in the vector, so the root lands at 0 only if
            // the tree starts empty.
            tree.nodes.clear();
            if (entry.n_nodes != 0) {
                const std::uint64_t* in = arena_.data() + entry.offset + entry.n_items;
                (void)decode(in, tree);
            }
            return true;
        }
    }
}

std::size_t RowSetTable::used_bytes() const {
    return entries_.size() * sizeof(Entry) + arena_.size() * sizeof(std::uint64_t) +
           slots_.size() * sizeof(std::uint32_t);
}

void RowSetTable::clear() {
    entries_.clear();
    arena_.clear();
    // The number of slots stays, so the mask in slot_of remains valid. The data binding stays too,
    // which lets insert start over in the middle of a pass without another bind.
    std::fill(slots_.begin(), slots_.end(), empty_slot);
}

void RowSetTable::insert(const RowSetKey& key, const cover::Cover& cover, const tree::Tree* tree) {
    const std::span<const cover::Item> items = cover.history();
    const std::size_t n_nodes = tree != nullptr && !tree->nodes.empty() ? count_nodes(*tree, 0) : 0;
    constexpr std::size_t small = std::numeric_limits<std::uint8_t>::max();
    // These three numbers are kept in one byte each. An answer that exceeds 255 in one of them is
    // not stored, so a later find simply misses.
    if (items.size() > small || n_nodes > small || key.levels > small) {
        return;
    }
    const std::size_t words = items.size() + 3 * n_nodes;
    // Half the budget in use, so that storage grown by doubling stays
    // within it.
    const auto fits = [&] {
        // This mirrors the growth in grow_slots, so the new slots are paid for before they exist.
        // The first insert counts 64 slots; the 33rd entry needs 66 > 64 and counts 128.
        const std::size_t slots_after =
            (entries_.size() + 1) * 2 > slots_.size() ? std::max<std::size_t>(64, slots_.size() * 2) : slots_.size();
        return entries_.size() * sizeof(Entry) + sizeof(Entry) + (arena_.size() + words) * sizeof(std::uint64_t) +
                   slots_after * sizeof(std::uint32_t) <=
               budget_ / 2;
    };
    if (!fits()) {
        clear();
        if (!fits() || arena_.size() + words > std::numeric_limits<std::uint32_t>::max()) {
            return;
        }
    }
    // Growing comes before the new entry is appended, because grow_slots places every entry in
    // entries_ and the new one is placed separately below.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        grow_slots();
    }
    // Taken before the arena grows, this is where the items begin; the nodes follow n_items words
    // later, where find starts decoding.
    const auto offset = static_cast<std::uint32_t>(arena_.size());
    arena_.insert(arena_.end(), items.begin(), items.end());
    if (n_nodes != 0) {
        encode(*tree, 0, arena_);
    }
    entries_.push_back({key.fingerprint, cover.count(), offset, static_cast<std::uint8_t>(key.levels),
                        static_cast<std::uint8_t>(items.size()), static_cast<std::uint8_t>(n_nodes)});
    // The size after the append is the new entry's index plus one, which leaves 0 free to mean an
    // empty slot.
    place(static_cast<std::uint32_t>(entries_.size()));
}

void RowSetTable::grow_slots() {
    // Sizes run 64, 128, 256 and so on; slot_of needs a power of two. A new size changes the mask,
    // so all entries are placed again.
    slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), empty_slot);
    for (std::uint32_t e = 1; e <= entries_.size(); ++e) {
        place(e);
    }
}

void RowSetTable::place(std::uint32_t entry) {
    // With 64 slots, fingerprint 127 starts at slot 63 and wraps to 0 if that is taken. Entries
    // with equal fingerprints start at the same slot, so the one added earlier is met first, also
    // after regrowth, which places them in ascending order.
    std::size_t s = slot_of(entries_[entry - 1].fingerprint);
    while (slots_[s] != empty_slot) {
        s = (s + 1) & (slots_.size() - 1);
    }
    slots_[s] = entry;
}

}  // namespace quorra::caching::row_set_table
