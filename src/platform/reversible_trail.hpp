// A reversible-state trail: 64-bit cells whose changes can be undone level by
// level. A search saves a level before it restricts its state and restores
// it to climb back; only the cells changed since the save are touched.
//
// A cell's old value is recorded at its first change after the latest save
// *or* restore. Each save and each restore opens a new epoch; a cell stamped
// with the current epoch has already been recorded and is overwritten in
// place. Keying the stamp on the epoch rather than on the level depth is what
// keeps a sibling branch correct: after a restore the depth is the same as
// before the sibling's save, but the epoch is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/invariant.hpp"

namespace platform {

class ReversibleTrail {
public:
    using Value = std::uint64_t;
    using Handle = std::size_t;

    // The trail starts with one level of its own.
    ReversibleTrail() : level_marks_{0} {}

    // A new cell holding `initial`. It did not exist at the latest save, so
    // its changes before the next save or restore need no record.
    Handle make_cell(Value initial) {
        values_.push_back(initial);
        stamps_.push_back(epoch_);
        return values_.size() - 1;
    }

    [[nodiscard]] Value get(Handle cell) const { return values_[cell]; }

    void set(Handle cell, Value value) {
        Value& current = values_[cell];
        if (current == value) {
            return;
        }
        if (stamps_[cell] != epoch_) {
            stamps_[cell] = epoch_;
            records_.push_back({cell, current});
        }
        current = value;
    }

    // As set, but records the old value whenever the value changes, without
    // looking at the cell's stamp: for loops that write each cell at most
    // once right after a save. A second write in the same level only adds a
    // redundant record, which undoes to the same value, so it stays correct.
    void set_recorded(Handle cell, Value value) {
        Value& current = values_[cell];
        if (current == value) {
            return;
        }
        records_.push_back({cell, current});
        current = value;
    }

    void save_level() {
        level_marks_.push_back(records_.size());
        ++epoch_;
    }

    // Gives every cell changed since the matching save its value at that
    // save, newest record first, and closes the level.
    void restore_level() {
        if (level_marks_.empty()) [[unlikely]] {
            broken_invariant("Can not pop the root level of the state manager");
        }
        const std::size_t mark = level_marks_.back();
        level_marks_.pop_back();
        for (std::size_t r = records_.size(); r > mark; --r) {
            const Record& record = records_[r - 1];
            values_[record.cell] = record.old_value;
        }
        records_.resize(mark);
        ++epoch_;
    }

    // Number of open levels, the trail's own initial level included.
    [[nodiscard]] std::size_t levels() const { return level_marks_.size(); }
    [[nodiscard]] std::size_t cells() const { return values_.size(); }
    // Old values held for undo; what the open levels would restore.
    [[nodiscard]] std::size_t records() const { return records_.size(); }

    // Direct read access for word-wise loops; valid until the next make_cell.
    [[nodiscard]] const Value* data() const { return values_.data(); }

private:
    struct Record {
        Handle cell;
        Value old_value;
    };

    std::vector<Value> values_;
    // Epoch of the cell's latest record (or of its creation).
    std::vector<std::uint64_t> stamps_;
    std::vector<Record> records_;
    std::vector<std::size_t> level_marks_;
    std::uint64_t epoch_ = 0;
};

}  // namespace platform
