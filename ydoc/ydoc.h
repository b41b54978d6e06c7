// Public API of the Yjs-compatible document store.
//
// A Doc holds root types by name; the application uses them as maps.  All
// reads and writes go through transactions: one write transaction at a time
// (opening one while any other transaction is open fails), any number of read
// transactions while no write transaction is open.  Updates use the Yjs v1
// binary encoding and are byte-compatible with yjs 13.6.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ydoc {

namespace detail {
struct DocState;
struct Type;
struct Txn;
struct UndoState;
}  // namespace detail

using ClientId = std::uint64_t;
using Clock = std::uint64_t;
using Bytes = std::vector<std::uint8_t>;

// Error kinds reported by decoding and applying.
enum class Errc : std::uint8_t {
  ok = 0,
  unexpected_end,    // input ended inside a value
  out_of_range,      // a number beyond what the format allows
  malformed,         // structurally invalid data (bad tag, zero length, ...)
  bad_reference,     // a struct refers to something that cannot be what it claims
  transaction_open,  // the operation needs a transaction that cannot be opened now
};

// Result of an operation that can fail without throwing.
class Status {
 public:
  Status() = default;
  Status(Errc code, std::string message) : code_(code), message_(std::move(message)) {}
  bool ok() const { return code_ == Errc::ok; }
  explicit operator bool() const { return ok(); }
  Errc code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Errc code_ = Errc::ok;
  std::string message_;
};

// Thrown when a transaction cannot be opened (another one is open).
class TransactionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Transaction origin tag.  The empty optional is the null origin.
using Origin = std::optional<std::string>;

// State vector: for every client, the next clock expected from it.
class StateVector {
 public:
  StateVector() = default;
  Clock get(ClientId client) const;
  void set(ClientId client, Clock clock);
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // Entries in ascending client order.
  const std::vector<std::pair<ClientId, Clock>>& entries() const { return entries_; }
  Bytes encode() const;  // v1 form, clients in descending order, as yjs writes it
  static Status decode(std::span<const std::uint8_t> bytes, StateVector& out);
  friend bool operator==(const StateVector&, const StateVector&) = default;

 private:
  std::vector<std::pair<ClientId, Clock>> entries_;  // sorted by client
};

// Kind of a value stored under a map key.
enum class ValueKind : std::uint8_t {
  bytes,   // ContentBinary: a byte buffer
  text,    // ContentAny holding one JS string
  any,     // any other ContentAny value (number, bool, null, object, array, ...)
  json,    // legacy ContentJSON
  embed,   // ContentEmbed
  format,  // ContentFormat
  type,    // a nested shared type (ContentType)
  doc,     // a sub-document (ContentDoc)
};

// A read-only view of a map value; valid until the transaction that produced it ends.
struct ValueView {
  ValueKind kind = ValueKind::any;
  std::span<const std::uint8_t> bytes;  // kind == bytes
  std::string_view text;                // kind == text
  std::optional<double> number;         // kind == any holding one JS number
  bool is_bytes() const { return kind == ValueKind::bytes; }
  bool is_text() const { return kind == ValueKind::text; }
  bool is_number() const { return number.has_value(); }
  // JSON rendering of the value (bytes as {"bin":"<hex>"}, nested types recursively).
  std::string to_json() const;

  const void* item_ = nullptr;  // internal
};

// Handle to a root map of a document.  Cheap to copy; valid while the document lives.
class MapRef {
 public:
  MapRef() = default;
  bool valid() const { return type_ != nullptr; }
  const std::string& name() const;
  // Number of committed transactions (local, remote, undo and redo) that changed this root map;
  // it only grows, so an unchanged count means unchanged content.
  std::uint64_t change_count() const;
  // The top-level keys that the commits after change count `since` changed, sorted; none when
  // that is no longer known (more than 64 commits ago, a change not tied to a key, or a commit
  // that changed more keys than are remembered one by one) or when those commits changed more
  // than `limit` keys between them.
  std::optional<std::vector<std::string>> changed_keys_since(
      std::uint64_t since, std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
  friend bool operator==(const MapRef& a, const MapRef& b) { return a.type_ == b.type_; }

 private:
  friend class Doc;
  friend class ReadTxn;
  friend class TransactionMut;
  friend class UndoManager;
  explicit MapRef(detail::Type* t) : type_(t) {}
  detail::Type* type_ = nullptr;
};

// Read operations shared by both transaction kinds.
class ReadTxn {
 public:
  ReadTxn(const ReadTxn&) = delete;
  ReadTxn& operator=(const ReadTxn&) = delete;

  std::optional<ValueView> get(MapRef map, std::string_view key) const;
  bool contains(MapRef map, std::string_view key) const;
  std::size_t len(MapRef map) const;
  // Live entries in ascending byte order of their keys.
  void for_each(MapRef map, const std::function<void(std::string_view key, const ValueView& value)>& f) const;
  std::vector<std::string> keys(MapRef map) const;
  // JSON object of the map's live entries (keys sorted), values as ValueView::to_json.
  std::string to_json(MapRef map) const;

  StateVector state_vector() const;
  Bytes encode_state_vector() const;
  // Everything the holder of `since` lacks, as one v1 update (delete set always whole).
  Bytes encode_state_as_update(const StateVector& since = {}) const;

 protected:
  ReadTxn(std::shared_ptr<detail::DocState> doc) : doc_(std::move(doc)) {}
  ReadTxn(ReadTxn&&) noexcept = default;
  ~ReadTxn() = default;
  std::shared_ptr<detail::DocState> doc_;
};

// Read transaction.  Fails to open while a write transaction is open.
class Transaction : public ReadTxn {
 public:
  Transaction(Transaction&& other) noexcept;
  ~Transaction();
  void end();

 private:
  friend class Doc;
  explicit Transaction(std::shared_ptr<detail::DocState> doc);
  bool open_ = false;
};

// Write transaction.  Committed by commit() or by the destructor.
class TransactionMut : public ReadTxn {
 public:
  TransactionMut(TransactionMut&& other) noexcept;
  ~TransactionMut();

  // Sets key to a byte buffer (ContentBinary), replacing the current entry.
  void insert(MapRef map, std::string_view key, std::span<const std::uint8_t> bytes);
  // Sets key to a text value, written the way a JS string is written into a Y.Map (ContentAny).
  void insert_text(MapRef map, std::string_view key, std::string_view text);
  // Sets key to a number, written the way a JS number is written into a Y.Map (ContentAny).
  void insert_number(MapRef map, std::string_view key, double value);
  // Removes key; returns whether a live entry was removed.
  bool remove(MapRef map, std::string_view key);

  // Decodes a v1 update and integrates it in this transaction.  On failure nothing changes.
  Status apply_update(std::span<const std::uint8_t> update);

  void commit();
  const Origin& origin() const;

 private:
  friend class Doc;
  TransactionMut(std::shared_ptr<detail::DocState> doc, Origin origin);
  detail::Txn* txn_ = nullptr;
};

struct DocOptions {
  std::optional<ClientId> client_id;  // random 32-bit value when absent
  bool gc = true;
};

class Doc {
 public:
  Doc();
  explicit Doc(DocOptions options);
  ~Doc();
  Doc(Doc&&) noexcept;
  Doc& operator=(Doc&&) noexcept;
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;

  ClientId client_id() const;
  bool gc() const;
  // Unique for every document made in this process (never reused, unlike an address).
  std::uint64_t instance_id() const;

  // Root map by name, created when absent (creation is local; it writes nothing).
  MapRef get_or_insert_map(std::string_view name);
  // Root by name without creating it; also finds roots that arrived in updates.
  std::optional<MapRef> get_map(std::string_view name) const;
  std::vector<std::string> root_names() const;

  // Throws TransactionError when another transaction is open.
  TransactionMut transact_mut(Origin origin = std::nullopt);
  std::optional<TransactionMut> try_transact_mut(Origin origin = std::nullopt);
  Transaction transact() const;
  std::optional<Transaction> try_transact() const;

  // Convenience forms, each in a transaction of its own.
  StateVector state_vector() const;
  Bytes encode_state_vector() const;
  Bytes encode_state_as_update(const StateVector& since = {}) const;
  // Applies a v1 update in a write transaction of its own.
  Status apply_update(std::span<const std::uint8_t> update, Origin origin = std::nullopt);

  // Whether structs or deletions wait for missing updates.
  bool has_pending() const;

 private:
  friend class UndoManager;
  std::shared_ptr<detail::DocState> state_;
};

// Undo manager over a set of root maps, with yjs's UndoManager semantics.
class UndoManager {
 public:
  struct Options {
    std::uint64_t capture_timeout_ms = 500;
    // Milliseconds since some epoch; must be positive.  Defaults to wall time.
    std::function<std::uint64_t()> clock;
    // Origins whose transactions are recorded; the null origin by default.
    std::vector<Origin> tracked_origins{std::nullopt};
  };

  UndoManager(Doc& doc, MapRef first_scope);
  UndoManager(Doc& doc, MapRef first_scope, Options options);
  ~UndoManager();
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  void add_to_scope(MapRef map);
  void add_tracked_origin(Origin origin);
  void set_clock(std::function<std::uint64_t()> clock);

  // The next recorded change opens a new step.
  void stop_capturing();
  // Each returns whether anything changed.  Throw TransactionError while a transaction is open.
  bool undo();
  bool redo();
  bool can_undo() const;
  bool can_redo() const;
  std::size_t undo_depth() const;
  std::size_t redo_depth() const;
  // Empties both stacks.
  void clear();

 private:
  std::shared_ptr<detail::DocState> doc_;
  std::shared_ptr<detail::UndoState> state_;
};

}  // namespace ydoc
