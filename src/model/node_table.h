#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/constants.h"
#include "model/node_value.h"

namespace zr80 {

// The node records by node index (0 .. kNodeCount-1). Of the index range a
// system uses a few thousand indices, in clusters (the values of a module
// lie together), so the records live in blocks that come into being at the
// first write access: a configuration costs what its system uses. Reading
// an index whose block was never written gives a record as a new one is.
class NodeTable {
  public:
    static constexpr std::size_t kBlockRecords = 16;

    NodeTable() : blocks_((kNodeCount + kBlockRecords - 1) / kBlockRecords) {}
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    TNodeValue& operator[](std::size_t index) {
        std::unique_ptr<Block>& block = blocks_[index / kBlockRecords];
        if (!block) block = std::make_unique<Block>();
        return (*block)[index % kBlockRecords];
    }
    const TNodeValue& operator[](std::size_t index) const {
        const std::unique_ptr<Block>& block = blocks_[index / kBlockRecords];
        return block ? (*block)[index % kBlockRecords] : fresh();
    }
    static constexpr std::size_t size() { return kNodeCount; }
    // Every record as a new table has it.
    void clear() {
        for (std::unique_ptr<Block>& block : blocks_)
            block.reset();
    }

  private:
    using Block = std::array<TNodeValue, kBlockRecords>;
    static const TNodeValue& fresh() {
        static const TNodeValue record;
        return record;
    }
    std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace zr80
