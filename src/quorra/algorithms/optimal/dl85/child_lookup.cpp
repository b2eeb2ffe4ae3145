// How the node search finds its children in the trie. A child's itemset is
// its parent's with one item added, so its walk starts at the parent's
// prefix that ends before the new item and probes one link per item from
// there. On a large trie nearly every probe, and the child's record, misses
// the processor's caches, and each probe waits for the one before. So the
// loop over a node's candidates keeps the walks of the next candidates going
// side by side: as candidate i is taken, the walks of the candidates up to
// i + walk_window - 1 go one link further, each to a slot whose load its
// previous step started, and candidate i + walk_window's walks begin. A
// candidate's lookup then finishes its own walks, mostly from cache, and
// uses them as they stand. While the trie is small enough to stay in cache
// this costs more than it saves (a tenth of the time on a trie of a few
// hundred thousand nodes), so there only the first links of the current
// and the next candidate are asked for.
//
// A kept walk stays good: links are only ever added, and a walk that stopped
// at a missing link is used only while that link is still missing.
#include <algorithm>
#include <cmath>
#include <utility>

#include "quorra/algorithms/optimal/dl85/dl85.hpp"

namespace quorra::algorithms::optimal::dl85 {

namespace {

// Where item stands among the items of a path that does not hold it.
std::size_t position_of(std::span<const cover::Item> items, cover::Item item) {
    return static_cast<std::size_t>(std::lower_bound(items.begin(), items.end(), item) - items.begin());
}

}  // namespace

void DL85::reset_walk(std::size_t position, std::uint64_t depth, cover::Item item, ChildWalk& walk) {
    const std::vector<std::uint64_t>& parent = prefix_nodes_[depth];
    walk.parent = parent.back();
    walk.item = item;
    walk.position = position;
    walk.next = position;
    walk.ended = false;
    walk.chain.assign(parent.begin(), parent.begin() + static_cast<std::ptrdiff_t>(position) + 1);
}

void DL85::begin_walk(std::size_t position, std::uint64_t depth, cover::Item item, ChildWalk& walk) {
    reset_walk(position, depth, item, walk);
    cache_->prefetch_child(walk.chain.back(), item);
}

void DL85::step_walk(ChildWalk& walk, std::span<const cover::Item> after) {
    const cover::Item wanted = walk.next == walk.position ? walk.item : after[walk.next - walk.position - 1];
    const std::optional<std::uint64_t> next = cache_->child(walk.chain.back(), wanted);
    if (!next) {
        walk.ended = true;
        return;
    }
    walk.chain.push_back(*next);
    walk.next += 1;
    if (walk.next < walk.position + 1 + after.size()) {
        cache_->prefetch_child(*next, after[walk.next - walk.position - 1]);
        return;
    }
    // The child itself, whose record is read next.
    walk.ended = true;
    cache_->prefetch_record(*next);
}

DL85::ChildWalk& DL85::walk_of(std::size_t position, std::span<const cover::Item> after, std::uint64_t depth,
                               cover::Item item, std::size_t slot) {
    ChildWalk& walk = child_walks_[depth][slot][cover::value_of(item)];
    const std::size_t key_size = position + 1 + after.size();
    if (walk.parent == prefix_nodes_[depth].back() && walk.item == item) {
        while (!walk.ended) {
            step_walk(walk, after);
        }
        if (walk.next == key_size) {
            return walk;
        }
        const cover::Item missing = walk.next == position ? item : after[walk.next - position - 1];
        if (!cache_->child(walk.chain.back(), missing)) {
            return walk;
        }
    }
    walk_to_child(position, after, depth, item, walk);
    return walk;
}

void DL85::walk_to_child(std::size_t position, std::span<const cover::Item> after, std::uint64_t depth,
                         cover::Item item, ChildWalk& walk) {
    reset_walk(position, depth, item, walk);
    walk.ended = true;
    std::optional<std::uint64_t> next = cache_->child(walk.chain.back(), item);
    if (!next) {
        return;
    }
    walk.chain.push_back(*next);
    walk.next += 1;
    for (const cover::Item later : after) {
        next = cache_->child(*next, later);
        if (!next) {
            return;
        }
        walk.chain.push_back(*next);
        walk.next += 1;
    }
}

bool DL85::start_walks(const SearchPath& path, std::uint64_t depth, std::span<const std::uint64_t> candidates) {
    if (cache_->size() < walk_ahead_nodes_) {
        return false;
    }
    for (std::size_t j = 0; j < walk_window && j < candidates.size(); ++j) {
        begin_walks(path, depth, candidates[j], walk_slot(j));
    }
    return true;
}

void DL85::begin_walks(const SearchPath& path, std::uint64_t depth, std::uint64_t feature, std::size_t slot) {
    const cover::Item item = cover::make_item(feature, false);
    // Both values of a feature stand at the same place among the path's items.
    const std::size_t position = position_of(path.items(), item);
    begin_walk(position, depth, item, child_walks_[depth][slot][0]);
    begin_walk(position, depth, item + 1, child_walks_[depth][slot][1]);
}

void DL85::advance_walks(const SearchPath& path, std::uint64_t depth, std::span<const std::uint64_t> candidates,
                         std::size_t i) {
    const std::span<const cover::Item> items = path.items();
    const std::size_t last = std::min(i + walk_window, candidates.size());
    for (std::size_t j = i + 1; j < last; ++j) {
        for (ChildWalk& walk : child_walks_[depth][walk_slot(j)]) {
            if (!walk.ended) {
                step_walk(walk, items.subspan(walk.position));
            }
        }
    }
    if (i + walk_window < candidates.size()) {
        begin_walks(path, depth, candidates[i + walk_window], walk_slot(i + walk_window));
    }
}

caching::InsertResult DL85::find_child(const SearchPath& path, std::uint64_t depth, cover::Item item, std::size_t slot,
                                       bool leaf) {
    const std::span<const cover::Item> key = path.items();
    // The path holds the item: the parent's items are the key without it.
    const std::size_t position = position_of(key, item);
    ChildWalk& walk = walk_of(position, key.subspan(position + 1), depth, item, slot);
    walk.parent = ChildWalk::no_parent;
    if (walk.next < key.size()) {
        // The rest of the path is new: made here, node by node, as
        // Trie::insert would make it, and a new node is never evaluated.
        std::uint64_t current = walk.chain.back();
        for (std::size_t i = walk.next; i < key.size(); ++i) {
            current = leaf && i + 1 == key.size() ? cache_->add_leaf(current, key[i])
                                                  : cache_->add_child(current, key[i]);
            walk.chain.push_back(current);
        }
        std::swap(prefix_nodes_[depth + 1], walk.chain);
        return caching::InsertResult{caching::InsertStatus::NotEvaluated, current};
    }
    const std::uint64_t current = walk.chain.back();
    std::swap(prefix_nodes_[depth + 1], walk.chain);
    const bool evaluated = std::isfinite(cache_->leaf_error(current));
    return caching::InsertResult{evaluated ? caching::InsertStatus::Evaluated : caching::InsertStatus::NotEvaluated,
                                 current};
}

void DL85::prefetch_children(const SearchPath& path, std::uint64_t depth, std::uint64_t feature) const {
    const cover::Item item = cover::make_item(feature, false);
    const std::uint64_t from = prefix_nodes_[depth][position_of(path.items(), item)];
    cache_->prefetch_child(from, item);
    cache_->prefetch_child(from, item + 1);
}

std::optional<DL85::NodeData> DL85::cached_child(const SearchPath& path, std::uint64_t depth, cover::Item item,
                                                 std::size_t slot) {
    const std::span<const cover::Item> items = path.items();
    const std::size_t position = position_of(items, item);
    const ChildWalk& walk = walk_of(position, items.subspan(position), depth, item, slot);
    if (walk.next != path.size() + 1) {
        return std::nullopt;
    }
    return read(walk.chain.back());
}

}  // namespace quorra::algorithms::optimal::dl85
