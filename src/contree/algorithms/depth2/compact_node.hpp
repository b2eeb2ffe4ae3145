// A node's points as the depth-2 solver's sweeps read them. Per feature, in
// that feature's value order, one word per point: with two classes (and at
// most 2^30 rows) the packed word of two_class_sweep.hpp, rebuilt for each
// root feature, 16 bits wide up to 16383 rows; with up to 32 classes bit
// planes of the classes and rank changes (plane_sweep.hpp); otherwise a tag
// (rank << shift | class, side_sweeps.hpp) and a key: the point's entry in
// the root feature's order. A root candidate cutting after S[t] points sends
// a point left exactly when that entry is below S[t] (with planes: when the
// point is among the root order's first S[t]), so rows are assigned by the
// sort order, never by comparing values. Rows are told apart by a local id
// (their rank among the node's rows, read off the node's bitset), so every
// buffer is sized to the node.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "contree/algorithms/depth2/plane_sweep.hpp"
#include "contree/algorithms/depth2/two_class_sweep.hpp"
#include "contree/data/view/data_view.hpp"
#include "platform/invariant.hpp"

namespace contree::algorithms::depth2 {

template <class Key, class Tag>
struct CompactNode {
    std::uint64_t n = 0;
    std::uint64_t features = 0;
    std::uint64_t classes = 0;
    // Bits of the class in a tag: enough for classes - 1.
    unsigned shift = 0;
    // The packed two-class words are in use (16-bit ones when narrow);
    // `stride` is n rounded up to 16.
    bool two_class = false;
    bool narrow = false;
    // More classes, but few enough for bit planes of `words` words each
    // (the planes replace tags and keys).
    bool planar = false;
    std::uint64_t stride = 0;
    std::uint64_t words = 0;
    // local_of[g * n + k]: local id of the point at entry k of feature g.
    std::vector<Key> local_of;
    // tags[g * stride + k]: rank << shift | class, the rank counting the
    // distinct values among the node's points of feature g; with two
    // classes, the class and rank-change bits of the packed word.
    std::vector<Tag> tags;
    // where[id]: entry of local id `id` in the root feature's order.
    std::vector<Key> where;
    // keys[g * stride + k]: root-order entry of the point at entry k of
    // feature g; with two classes, the packed word.
    std::vector<Key> keys;
    // One root candidate's sides in the order being swept (room for four
    // more points than a side holds: the splits write ahead).
    std::vector<Tag> left;
    std::vector<Tag> right;
    // The 16-bit packed words, and per point the node's (class 0 - class 1)
    // below it, of every feature (narrow nodes).
    std::vector<std::uint16_t> narrow_words;
    std::vector<std::int16_t> narrow_total;
    // planes[(g * words + w) * classes + c]: word w of feature g's plane of
    // class c; change[g * words + w]: word w of its change plane (planar
    // nodes).
    std::vector<std::uint64_t> planes;
    std::vector<std::uint64_t> change;
    // One feature's classes while its planes are built.
    std::vector<std::uint8_t> label_bytes;
    // position_of[id * features + g]: entry of local id `id` in feature g's
    // order (planar nodes).
    std::vector<Key> position_of;
    // One root candidate's side masks, `words` words per feature in that
    // feature's order (planar nodes).
    std::vector<std::uint64_t> left_masks;
    std::vector<std::uint64_t> right_masks;
    // ready[g]: feature g's keys are those of the current root feature.
    std::vector<std::uint8_t> ready;
    // before[w]: the node's rows in the bitset's words below word w.
    std::vector<std::uint64_t> before;
    // The current root feature.
    std::uint64_t root = 0;

    void build(const data::view::DataView& view) {
        n = view.size();
        features = view.n_features();
        classes = view.label_counts.size();
        shift = static_cast<unsigned>(std::bit_width(classes == 0 ? 0 : classes - 1));
        two_class = sizeof(Key) == 4 && classes == 2 && n <= sweeps::entry_bits;
        narrow = two_class && n <= sweeps::narrow_entry_bits;
        planar = !two_class && classes <= sweeps::plane_classes;
        stride = two_class ? (n + 15) / 16 * 16 : n;
        words = planar ? (n + 63) / 64 : 0;
        const std::vector<std::uint64_t>& row_words = view.instances.words;
        before.resize(row_words.size());
        std::uint64_t running = 0;
        for (std::size_t i = 0; i < row_words.size(); ++i) {
            before[i] = running;
            running += static_cast<std::uint64_t>(std::popcount(row_words[i]));
        }
        platform::require(running == n, "the view's rows and bitset disagree");
        local_of.resize(features * n);
        tags.resize(planar ? 0 : features * stride);
        planes.resize(features * words * classes);
        change.assign(features * words, 0);
        label_bytes.assign(words * 64, 0xff);
        for (std::uint64_t g = 0; g < features; ++g) {
            const std::span<const std::uint64_t> positions = view.positions[g];
            const data::DataPoint* points = view.dataset->feature_data[g].data();
            Key* local = local_of.data() + g * n;
            Tag* tag = planar ? nullptr : tags.data() + g * stride;
            std::uint64_t last_rank = 0;
            Tag rank = 0;
            std::uint64_t change_word = 0;
            for (std::uint64_t k = 0; k < n; ++k) {
                const data::DataPoint& p = points[positions[k]];
                const std::uint64_t row = p.index;
                const std::uint64_t word = row / 64;
                const std::uint64_t below = row_words[word] & ((std::uint64_t{1} << (row % 64)) - 1);
                local[k] = static_cast<Key>(before[word] + static_cast<std::uint64_t>(std::popcount(below)));
                const std::uint64_t label = p.class_index();
                platform::require(label < classes, "class outside the label counts");
                const bool changed = k != 0 && p.unique_value_index != last_rank;
                if (two_class) {
                    tag[k] = static_cast<Tag>((label != 0 ? sweeps::class_bit : 0U) | (changed ? sweeps::change_bit : 0U));
                } else if (planar) {
                    // Bits gather in registers: a store per point to a plane
                    // word would wait on the one before it.
                    label_bytes[k] = static_cast<std::uint8_t>(label);
                    change_word |= static_cast<std::uint64_t>(changed) << (k % 64);
                    if (k % 64 == 63 || k + 1 == n) {
                        change[g * words + k / 64] = change_word;
                        change_word = 0;
                    }
                } else {
                    rank += static_cast<Tag>(changed);
                    tag[k] = static_cast<Tag>((rank << shift) | static_cast<Tag>(label));
                }
                last_rank = p.unique_value_index;
            }
            if (planar) {
                sweeps::class_planes(label_bytes.data(), words, classes, planes.data() + g * words * classes);
            } else {
                std::fill(tag + n, tag + stride, Tag{0});
            }
        }
        if (narrow) {
            // The padding words stay zero: set_root writes only the first n.
            narrow_words.assign(features * stride, 0);
            narrow_total.resize(features * stride);
            for (std::uint64_t g = 0; g < features; ++g) {
                const Tag* tag = tags.data() + g * stride;
                std::int16_t* total = narrow_total.data() + g * stride;
                std::int16_t d = 0;
                for (std::uint64_t k = 0; k < n; ++k) {
                    total[k] = d;
                    d = static_cast<std::int16_t>(d + ((tag[k] & sweeps::class_bit) != 0 ? -1 : 1));
                }
                std::fill(total + n, total + stride, std::int16_t{0});
            }
        }
        where.resize(planar ? 0 : n);
        // Two-class padding words stay zero: set_root writes only the first n.
        if (two_class && !narrow) {
            keys.assign(features * stride, 0);
        } else {
            keys.resize(narrow || planar ? 0 : features * stride);
        }
        left.resize(planar ? 0 : n + 4);
        right.resize(planar ? 0 : n + 4);
        position_of.resize(planar ? n * features : 0);
        if (planar) {
            for (std::uint64_t g = 0; g < features; ++g) {
                const Key* local = local_of.data() + g * n;
                for (std::uint64_t k = 0; k < n; ++k) {
                    position_of[local[k] * features + g] = static_cast<Key>(k);
                }
            }
        }
        left_masks.resize(features * words);
        right_masks.resize(features * words);
    }

    // Root feature f: the root order of the local ids. Each feature's keys
    // (or packed words) follow on first use (use), since a candidate whose
    // sides both become perfect sweeps no further feature.
    void set_root(std::uint64_t f) {
        root = f;
        if (planar) {
            return;
        }
        const Key* root_local = local_of.data() + f * n;
        for (std::uint64_t k = 0; k < n; ++k) {
            where[root_local[k]] = static_cast<Key>(k);
        }
        ready.assign(features, 0);
    }

    // Makes feature g's keys (or packed words) those of the current root.
    void use(std::uint64_t g) {
        if (planar || ready[g] != 0) {
            return;
        }
        ready[g] = 1;
        const Key* local = local_of.data() + g * n;
        if (narrow) {
            const Tag* tag = tags.data() + g * stride;
            std::uint16_t* word = narrow_words.data() + g * stride;
            for (std::uint64_t k = 0; k < n; ++k) {
                word[k] = static_cast<std::uint16_t>(where[local[k]] | (tag[k] >> 16));
            }
            return;
        }
        Key* key = keys.data() + g * stride;
        if (two_class) {
            const Tag* tag = tags.data() + g * stride;
            for (std::uint64_t k = 0; k < n; ++k) {
                key[k] = static_cast<Key>(where[local[k]] | tag[k]);
            }
        } else {
            for (std::uint64_t k = 0; k < n; ++k) {
                key[k] = where[local[k]];
            }
        }
    }

    // The side masks of every feature for the root candidate cutting after
    // `cut` entries of the root feature (planar nodes). The smaller side's
    // points set their bits feature by feature; the other side is the rest.
    void set_cut(std::uint64_t cut) {
        const bool left_smaller = 2 * cut < n;
        std::uint64_t* counted = left_smaller ? left_masks.data() : right_masks.data();
        std::uint64_t* derived = left_smaller ? right_masks.data() : left_masks.data();
        std::fill(counted, counted + features * words, std::uint64_t{0});
        const Key* root_local = local_of.data() + root * n;
        const std::uint64_t from = left_smaller ? 0 : cut;
        const std::uint64_t to = left_smaller ? cut : n;
        for (std::uint64_t k = from; k < to; ++k) {
            const Key* at = position_of.data() + root_local[k] * features;
            for (std::uint64_t g = 0; g < features; ++g) {
                const std::uint64_t e = at[g];
                counted[g * words + e / 64] |= std::uint64_t{1} << (e % 64);
            }
        }
        const std::uint64_t last = n % 64 == 0 ? ~std::uint64_t{0} : sweeps::bits_below(static_cast<unsigned>(n % 64));
        for (std::uint64_t g = 0; g < features; ++g) {
            for (std::uint64_t w = 0; w < words; ++w) {
                derived[g * words + w] = ~counted[g * words + w] & (w + 1 < words ? ~std::uint64_t{0} : last);
            }
        }
    }
    [[nodiscard]] const std::uint64_t* left_mask_of(std::uint64_t g) const { return left_masks.data() + g * words; }
    [[nodiscard]] const std::uint64_t* right_mask_of(std::uint64_t g) const { return right_masks.data() + g * words; }

    [[nodiscard]] const Tag* tags_of(std::uint64_t g) const { return tags.data() + g * stride; }
    [[nodiscard]] const Key* keys_of(std::uint64_t g) const { return keys.data() + g * stride; }
    [[nodiscard]] const std::uint64_t* planes_of(std::uint64_t g) const { return planes.data() + g * words * classes; }
    [[nodiscard]] const std::uint64_t* change_of(std::uint64_t g) const { return change.data() + g * words; }

    // Entry k of feature g (after use(g)): its entry in the root order, and
    // its class (tags: every layout but the planar one).
    [[nodiscard]] std::uint64_t root_entry(std::uint64_t g, std::uint64_t k) const {
        if (narrow) {
            return narrow_words[g * stride + k] & sweeps::narrow_entry_bits;
        }
        const Key key = keys[g * stride + k];
        return two_class ? (key & sweeps::entry_bits) : key;
    }
    [[nodiscard]] std::uint64_t label(std::uint64_t g, std::uint64_t k) const {
        const Tag tag = tags[g * stride + k];
        if (two_class) {
            return (tag & sweeps::class_bit) != 0 ? 1 : 0;
        }
        return tag & ((Tag{1} << shift) - 1);
    }

    // Whether the point at entry k (k >= 1) of feature g has another rank
    // than the one before it (tags: every layout but the planar one).
    [[nodiscard]] bool rank_changes_at(std::uint64_t g, std::uint64_t k) const {
        const Tag* tag = tags.data() + g * stride;
        if (two_class) {
            return (tag[k] & sweeps::change_bit) != 0;
        }
        return (tag[k] >> shift) != (tag[k - 1] >> shift);
    }

    // Buffers of a node far larger than usual are given back after its solve
    // rather than held by the thread.
    void release_if_large() {
        constexpr std::uint64_t kept_bytes = std::uint64_t{64} << 20;
        const std::uint64_t bytes = (local_of.capacity() + keys.capacity() + where.capacity()) * sizeof(Key) +
                                    (before.capacity() + planes.capacity() + change.capacity() +
                                     left_masks.capacity() + right_masks.capacity()) * 8 +
                                    position_of.capacity() * sizeof(Key) +
                                    (narrow_words.capacity() + narrow_total.capacity()) * 2 + label_bytes.capacity() +
                                    (tags.capacity() + left.capacity() + right.capacity()) * sizeof(Tag) + ready.capacity();
        if (bytes > kept_bytes) {
            *this = CompactNode{};
        }
    }
};

}  // namespace contree::algorithms::depth2
