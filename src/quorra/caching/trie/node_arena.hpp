// The trie's nodes in blocks that never move, instead of one vector. A
// vector that doubles copies all its nodes at every growth and holds the
// old and the new array meanwhile: with millions of nodes that alone was
// half the search's peak memory. Here growth costs one allocation and no
// copy, at most one block is partly used, and a reference to a node stays
// good while nodes are added (a short record moved to a full one adds a
// node in the middle of the search's reads). The first blocks double in
// size from 64 nodes, so that a small search stays small; from the number of
// nodes that take at least 4 MiB (so that each block gets huge pages), a
// power of two, all have that size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/large_array_allocator.hpp"

namespace quorra::caching::trie {

template <class Node>
class NodeArena {
public:
    // The fewest nodes, a power of two, that take at least 4 MiB.
    static constexpr std::size_t block_shift = static_cast<std::size_t>(
        std::bit_width(((std::size_t{4} << 20) + sizeof(Node) - 1) / sizeof(Node) - 1));
    static constexpr std::size_t block_nodes = std::size_t{1} << block_shift;

    [[nodiscard]] Node& operator[](std::uint64_t i) {
        const auto [block, offset] = place(i);
        return blocks_[block][offset];
    }
    [[nodiscard]] const Node& operator[](std::uint64_t i) const {
        const auto [block, offset] = place(i);
        return blocks_[block][offset];
    }

    [[nodiscard]] std::uint64_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

    void push_back(const Node& node) {
        const auto [block, offset] = place(size_);
        if (offset == 0) {
            blocks_.emplace_back();
            blocks_.back().reserve(capacity_of(block));
        }
        blocks_.back().push_back(node);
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
    static constexpr std::size_t first_shift = 6;

    // Block 0 holds nodes 0 to 63; block b from 1 to block_shift - 6 holds
    // the nodes from 2^(b+5) up to twice that; then each block holds
    // block_nodes nodes.
    static std::pair<std::size_t, std::size_t> place(std::uint64_t i) {
        if (i >= block_nodes) [[likely]] {
            return {block_shift - first_shift + static_cast<std::size_t>(i >> block_shift),
                    static_cast<std::size_t>(i) & (block_nodes - 1)};
        }
        if (i < (std::uint64_t{1} << first_shift)) {
            return {0, static_cast<std::size_t>(i)};
        }
        const auto high = static_cast<std::size_t>(std::bit_width(i)) - 1;
        return {high - first_shift + 1, static_cast<std::size_t>(i - (std::uint64_t{1} << high))};
    }
    static std::size_t capacity_of(std::size_t block) {
        if (block == 0) {
            return std::size_t{1} << first_shift;
        }
        return block <= block_shift - first_shift ? std::size_t{1} << (block + first_shift - 1) : block_nodes;
    }

    std::vector<Block> blocks_;
    std::uint64_t size_ = 0;
};

}  // namespace quorra::caching::trie
