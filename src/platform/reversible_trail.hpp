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
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/invariant.hpp"

namespace platform {

class ReversibleTrail {
public:
    using Value = std::uint64_t;
    using Handle = std::size_t;

private:
    struct Record {
        Handle cell;
        Value old_value;
    };

public:
    // The trail starts with one level of its own.
    ReversibleTrail() : level_marks_{0} {}

    ReversibleTrail(ReversibleTrail&& other) noexcept
        : values_(std::move(other.values_)),
          stamps_(std::move(other.stamps_)),
          records_(std::move(other.records_)),
          n_records_(std::exchange(other.n_records_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          level_marks_(std::move(other.level_marks_)),
          epoch_(other.epoch_) {}
    ReversibleTrail& operator=(ReversibleTrail&& other) noexcept {
        values_ = std::move(other.values_);
        stamps_ = std::move(other.stamps_);
        records_ = std::move(other.records_);
        n_records_ = std::exchange(other.n_records_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        level_marks_ = std::move(other.level_marks_);
        epoch_ = other.epoch_;
        return *this;
    }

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
            reserve_records(1);
            records_[n_records_++] = {cell, current};
        }
        current = value;
    }

    // A run of writes, each to a cell not yet written since the latest save
    // (a loop over distinct cells right after save_level). It records the old
    // value of every cell it changes without looking at the stamps, and keeps
    // its record cursor in a local so the loop does not reload the trail's
    // state per write. Should a cell be written twice anyway, the extra
    // record undoes to the same value: still correct. At most max_writes
    // changes; the records count once the writer is gone.
    class Writer {
    public:
        Writer(ReversibleTrail& trail, std::size_t max_writes) : trail_(trail) {
            trail.reserve_records(max_writes);
            values_ = trail.values_.data();
            cursor_ = trail.records_.get() + trail.n_records_;
            end_ = cursor_ + max_writes;
        }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        ~Writer() { trail_.n_records_ = static_cast<std::size_t>(cursor_ - trail_.records_.get()); }

        [[nodiscard]] Value get(Handle cell) const { return values_[cell]; }

        void set(Handle cell, Value value) {
            Value& current = values_[cell];
            if (current == value) {
                return;
            }
            require(cursor_ != end_, "Trail writer past its reserved records");
            *cursor_++ = {cell, current};
            current = value;
        }

    private:
        ReversibleTrail& trail_;
        Value* values_;
        Record* cursor_;
        Record* end_;
    };

    void save_level() {
        level_marks_.push_back(n_records_);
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
        Value* values = values_.data();
        const Record* records = records_.get();
        for (std::size_t r = n_records_; r > mark; --r) {
            values[records[r - 1].cell] = records[r - 1].old_value;
        }
        n_records_ = mark;
        ++epoch_;
    }

    // Number of open levels, the trail's own initial level included.
    [[nodiscard]] std::size_t levels() const { return level_marks_.size(); }
    [[nodiscard]] std::size_t cells() const { return values_.size(); }
    // Old values held for undo; what the open levels would restore.
    [[nodiscard]] std::size_t records() const { return n_records_; }

    // Direct read access for word-wise loops; valid until the next make_cell.
    [[nodiscard]] const Value* data() const { return values_.data(); }

private:
    // Records are plain pairs kept in a buffer grown by hand, so that room
    // for a writer costs no initialisation.
    void reserve_records(std::size_t more) {
        if (capacity_ - n_records_ >= more) {
            return;
        }
        std::size_t capacity = capacity_ == 0 ? 64 : capacity_;
        while (capacity - n_records_ < more) {
            capacity *= 2;
        }
        auto grown = std::make_unique_for_overwrite<Record[]>(capacity);
        if (n_records_ != 0) {
            std::memcpy(grown.get(), records_.get(), n_records_ * sizeof(Record));
        }
        records_ = std::move(grown);
        capacity_ = capacity;
    }

    std::vector<Value> values_;
    // Epoch of the cell's latest record (or of its creation).
    std::vector<std::uint64_t> stamps_;
    std::unique_ptr<Record[]> records_;
    std::size_t n_records_ = 0;
    std::size_t capacity_ = 0;
    std::vector<std::size_t> level_marks_;
    std::uint64_t epoch_ = 0;
};

}  // namespace platform
