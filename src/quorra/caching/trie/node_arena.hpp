// The trie's nodes in fixed blocks of 2^17 or 2^18 (6 MiB) instead of one
// vector.
// A vector that doubles copies all its nodes at every growth and holds the
// old and the new array meanwhile: with millions of nodes that alone was
// half the search's peak memory. Blocks never move, so growth costs one
// allocation and no copy, and at most one block is partly used. Only the
// first block grows by doubling, so that a small search stays small.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/large_array_allocator.hpp"

namespace quorra::caching::trie {

template <class Node>
class NodeArena {
public:
    // At least 4 MiB a block, so that each gets huge pages.
    static constexpr std::size_t block_shift = sizeof(Node) <= 32 ? 18 : 17;
    static constexpr std::size_t block_nodes = std::size_t{1} << block_shift;

    [[nodiscard]] Node& operator[](std::uint64_t i) {
        return blocks_[static_cast<std::size_t>(i >> block_shift)][static_cast<std::size_t>(i) & (block_nodes - 1)];
    }
    [[nodiscard]] const Node& operator[](std::uint64_t i) const {
        return blocks_[static_cast<std::size_t>(i >> block_shift)][static_cast<std::size_t>(i) & (block_nodes - 1)];
    }

    [[nodiscard]] std::uint64_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

    void push_back(const Node& node) {
        if (blocks_.empty() || blocks_.back().size() == block_nodes) {
            blocks_.emplace_back();
            if (blocks_.size() > 1) {
                blocks_.back().reserve(block_nodes);
            }
        }
        Block& last = blocks_.back();
        if (last.size() == last.capacity()) {
            last.reserve(std::min(std::max<std::size_t>(64, last.capacity() * 2), block_nodes));
        }
        last.push_back(node);
        ++size_;
    }

    // Drops every node and gives the memory back.
    void clear() {
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = 0;
    }

    // Bytes held by the blocks.
    [[nodiscard]] std::size_t reserved_bytes() const {
        std::size_t bytes = blocks_.capacity() * sizeof(Block);
        for (const Block& block : blocks_) {
            bytes += block.capacity() * sizeof(Node);
        }
        return bytes;
    }

private:
    using Block = std::vector<Node, platform::LargeArrayAllocator<Node>>;
    std::vector<Block> blocks_;
    std::uint64_t size_ = 0;
};

}  // namespace quorra::caching::trie
