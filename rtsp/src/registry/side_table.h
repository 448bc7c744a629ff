// Values the library keeps beside a record whose public layout is fixed
// (the records are exported, and tests and applications may build their
// own): found by the record's address, a default for a record that has
// none. Small values only: they are copied out under the table's lock.
#pragma once

#include <unordered_map>

#include "runtime/lock.h"

namespace registry {

template <class Record, class Value>
class SideTable {
public:
    Value Get(const Record* record) const {
        std::lock_guard<runtime::RankedMutex> hold(lock_);
        const auto it = map_.find(record);
        return it == map_.end() ? Value{} : it->second;
    }
    // Whether the record has a value: the library's own records have one
    // from when they are made until they are freed.
    bool Has(const Record* record) const {
        std::lock_guard<runtime::RankedMutex> hold(lock_);
        return map_.count(record) != 0;
    }
    // Calls `change` on the record's value under the table's lock, so that
    // a test and a change of it are one step: its result, or false for a
    // record that has none.
    template <class Change>
    bool Update(const Record* record, Change change) {
        std::lock_guard<runtime::RankedMutex> hold(lock_);
        const auto it = map_.find(record);
        return it != map_.end() && change(it->second);
    }
    void Set(const Record* record, const Value& value) {
        std::lock_guard<runtime::RankedMutex> hold(lock_);
        map_[record] = value;
    }
    // Called as the record is freed, before its address can be reused.
    void Erase(const Record* record) {
        std::lock_guard<runtime::RankedMutex> hold(lock_);
        map_.erase(record);
    }

private:
    mutable runtime::RankedMutex lock_{runtime::LockRank::kRecordExtras};
    std::unordered_map<const Record*, Value> map_;
};

}  // namespace registry
