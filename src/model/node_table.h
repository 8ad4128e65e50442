#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/constants.h"
#include "model/node_value.h"

namespace zr80 {

// Something per node index (0 .. kNodeCount-1). Of the index range a system
// uses a few thousand indices, in clusters (the values of a module lie
// together), so the entries live in blocks that come into being at the
// first write access: a configuration costs what its system uses. Reading
// an index whose block was never written gives an entry as a new one is.
template <typename T>
class BlockTable {
  public:
    static constexpr std::size_t kBlockEntries = 16;

    BlockTable() : blocks_((kNodeCount + kBlockEntries - 1) / kBlockEntries) {}
    BlockTable(const BlockTable&) = delete;
    BlockTable& operator=(const BlockTable&) = delete;

    T& operator[](std::size_t index) {
        std::unique_ptr<Block>& block = blocks_[index / kBlockEntries];
        if (!block) block = std::make_unique<Block>();
        return (*block)[index % kBlockEntries];
    }
    const T& operator[](std::size_t index) const {
        const std::unique_ptr<Block>& block = blocks_[index / kBlockEntries];
        return block ? (*block)[index % kBlockEntries] : fresh();
    }
    static constexpr std::size_t size() { return kNodeCount; }
    // Every entry as a new table has it.
    void clear() {
        for (std::unique_ptr<Block>& block : blocks_)
            block.reset();
    }

  private:
    using Block = std::array<T, kBlockEntries>;
    static const T& fresh() {
        static const T entry{};
        return entry;
    }
    std::vector<std::unique_ptr<Block>> blocks_;
};

// The node records by node index.
using NodeTable = BlockTable<TNodeValue>;

}  // namespace zr80
