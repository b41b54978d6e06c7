// Interpreter of the conformance command language (docs/ydoc-driver.md).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ydoc/ydoc.h"

namespace ydoc_test {

std::string to_hex(const std::vector<std::uint8_t>& b);
std::vector<std::uint8_t> from_hex(const std::string& s);

class Script {
 public:
  Script();
  // Runs one command line and returns its one-line answer (without newline).
  std::string run(const std::string& line);
  ydoc::Doc* doc(const std::string& name);

 private:
  struct Peer {
    std::unique_ptr<ydoc::Doc> doc;
    std::unique_ptr<ydoc::UndoManager> um;
    std::optional<ydoc::TransactionMut> txn;
  };
  Peer& cur();
  std::map<std::string, Peer> peers_;
  std::map<std::string, ydoc::StateVector> snaps_;
  std::string current_;
  std::uint64_t now_ = 1000000;
};

}  // namespace ydoc_test
