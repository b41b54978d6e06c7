// Internal data model of the document store: structs, content, types, the
// struct store, delete sets and transactions.  Mirrors the Yjs model closely
// so that struct boundaries (and therefore encodings) come out the same.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ydoc/ydoc.h"

namespace ydoc::detail {

// Largest integer a JS number holds exactly; clocks and lengths stay below it.
inline constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
inline constexpr std::size_t kRecentKeyedChanges = 64;  // per root map
inline constexpr std::size_t kRecentKeysPerChange = 4096;  // keys remembered of one commit

struct ID {
  ClientId client = 0;
  Clock clock = 0;
  friend bool operator==(const ID&, const ID&) = default;
};

inline bool same_id(const std::optional<ID>& a, const std::optional<ID>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

// lib0 "any" value.
struct Any {
  enum class Tag : std::uint8_t { undefined, null, boolean, number, bigint, string, array, object, buffer };
  Tag tag = Tag::undefined;
  bool b = false;
  double num = 0;
  std::int64_t big = 0;
  std::string str;
  std::vector<Any> arr;
  std::vector<std::pair<std::string, Any>> obj;
  Bytes buf;

  // Declared here, defined below: Any holds containers of itself.
  Any();
  ~Any();
  Any(const Any&);
  Any(Any&&) noexcept;
  Any& operator=(const Any&);
  Any& operator=(Any&&) noexcept;
  static Any string(std::string s);
};

inline Any::Any() = default;
inline Any::~Any() = default;
inline Any::Any(const Any&) = default;
inline Any::Any(Any&&) noexcept = default;
inline Any& Any::operator=(const Any&) = default;
inline Any& Any::operator=(Any&&) noexcept = default;
inline Any Any::string(std::string s) {
  Any a;
  a.tag = Tag::string;
  a.str = std::move(s);
  return a;
}

enum class ContentKind : std::uint8_t {
  gc = 0,
  deleted = 1,
  json = 2,
  binary = 3,
  string = 4,
  embed = 5,
  format = 6,
  type = 7,
  any = 8,
  doc = 9,
  skip = 10,
};

// Type refs of nested shared types.
enum TypeRef : std::uint8_t {
  kArray = 0,
  kMap = 1,
  kText = 2,
  kXmlElement = 3,
  kXmlFragment = 4,
  kXmlHook = 5,
  kXmlText = 6,
  kRoot = 255,  // a root whose concrete kind is not known
};

struct Item;

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using KeyMap = std::unordered_map<std::string, Item*, KeyHash, std::equal_to<>>;

struct Type {
  std::uint8_t type_ref = kRoot;
  std::string name;     // root name, element node name or hook name
  Item* item = nullptr;  // the item holding this type; null for roots
  Item* start = nullptr;
  KeyMap map;  // key -> newest item of that key
  std::uint64_t length = 0;
  std::uint64_t change_count = 0;  // roots: commits that changed this map or anything inside it
  // Roots: the top-level keys each recent commit changed, by its change count; an entry with
  // `whole` set changed something not tied to a key.
  struct KeyedChange {
    std::uint64_t count = 0;
    bool whole = false;
    std::vector<std::string> keys;
  };
  std::deque<KeyedChange> recent_keys;
};

// Map entries in byte order of their keys.
std::vector<std::pair<std::string_view, Item*>> sorted_entries(const Type& t);

struct Content {
  ContentKind kind = ContentKind::deleted;
  std::uint64_t deleted_len = 0;    // deleted
  std::vector<std::string> json;    // json (raw JSON texts or "undefined")
  Bytes bin;                        // binary
  std::u16string str;               // string, in UTF-16 units as JS counts them
  std::string key;                  // format key, doc guid
  std::string value;                // format / embed JSON text
  std::vector<Any> any;             // any; doc options in any[0]
  std::unique_ptr<Type> type;       // type

  std::uint64_t length() const;
  bool countable() const { return kind != ContentKind::deleted && kind != ContentKind::format; }
  Content copy() const;
  // Splits off everything from offset on and returns it.
  Content splice(std::uint64_t offset);
  // Appends right's elements; false when these contents do not merge.
  bool merge_with(Content& right);
};

enum class StructKind : std::uint8_t { item, gc, skip };

enum class ParentKind : std::uint8_t { none, type, id, name };

// Item, GC and Skip share one record.
struct Item {
  ID id;
  std::uint64_t length = 0;
  StructKind kind = StructKind::item;
  bool keep = false;
  bool deleted_ = false;
  Item* left = nullptr;
  Item* right = nullptr;
  std::optional<ID> origin;
  std::optional<ID> right_origin;
  ParentKind parent_kind = ParentKind::none;
  Type* parent = nullptr;       // parent_kind == type
  std::optional<ID> parent_id;  // parent_kind == id (before integration)
  std::string parent_name;      // parent_kind == name (before integration)
  std::optional<std::string> parent_sub;
  std::optional<ID> redone;
  Content content;

  bool deleted() const { return kind != StructKind::item || deleted_; }
  bool countable() const { return kind == StructKind::item && content.countable(); }
  ID last_id() const { return ID{id.client, id.clock + length - 1}; }
};

using ItemPtr = std::unique_ptr<Item>;

struct DeleteItem {
  Clock clock;
  Clock len;
};

// Per-client ranges; clients keep the order in which they were first added.
struct DeleteSet {
  std::vector<std::pair<ClientId, std::vector<DeleteItem>>> clients;

  std::vector<DeleteItem>* find(ClientId c);
  const std::vector<DeleteItem>* find(ClientId c) const;
  void add(ClientId c, Clock clock, Clock len);
  void sort_and_merge();
  bool contains(const ID& id) const;
  bool empty() const { return clients.empty(); }
};

DeleteSet merge_delete_sets(const DeleteSet& a, const DeleteSet& b);

struct ClientStructs {
  ClientId client;
  std::vector<ItemPtr> structs;
};

// Structs per client, clients in first-seen order.
struct StructStore {
  std::deque<ClientStructs> clients;  // deque: references stay valid as clients are added
  std::unordered_map<ClientId, std::size_t> index;

  std::vector<ItemPtr>* find(ClientId c);
  const std::vector<ItemPtr>* find(ClientId c) const;
  std::vector<ItemPtr>& get_or_create(ClientId c);
  Clock state(ClientId c) const;
  std::vector<std::pair<ClientId, Clock>> state_vector() const;  // store order
};

std::size_t find_index(const std::vector<ItemPtr>& structs, Clock clock);  // throws on absence
Item* get_item(const StructStore& store, const ID& id);

struct DocState;

// Who opened a transaction: a tag or an undo manager.
struct TxnOrigin {
  Origin tag;
  const UndoState* undo = nullptr;
};

struct Txn {
  DocState* doc = nullptr;
  TxnOrigin origin;
  bool local = true;
  std::unordered_map<ClientId, Clock> before_state;
  std::vector<std::pair<ClientId, Clock>> after_state;  // store order
  DeleteSet delete_set;
  std::vector<Type*> changed;  // types whose content changed (deduplicated)
  std::vector<Type*> changed_parent_types;
  std::vector<std::pair<Type*, std::string>> changed_root_keys;  // (root, top-level key)
  std::vector<Type*> changed_root_whole;                         // roots changed apart from a key
  std::vector<ID> merge_structs;

  Clock before(ClientId c) const {
    auto it = before_state.find(c);
    return it == before_state.end() ? 0 : it->second;
  }
};

// Structs waiting for missing ones, kept as an encoded update the way yjs keeps them.
struct PendingStructs {
  std::vector<std::pair<ClientId, Clock>> missing;  // lowest missing clock per client
  Bytes update;
};

struct UndoState;

struct DocState {
  std::uint64_t instance = 0;  // unique per document in this process, never reused
  ClientId client_id = 0;
  bool gc = true;
  StructStore store;
  std::vector<std::unique_ptr<Type>> roots;
  std::map<std::string, Type*, std::less<>> root_index;
  std::optional<PendingStructs> pending;
  std::optional<DeleteSet> pending_ds;  // clients in descending order, as encoded
  int readers = 0;
  bool writer = false;
  Txn* current = nullptr;
  std::vector<UndoState*> undo_managers;
  std::vector<std::unique_ptr<Txn>> deferred;  // transactions opened during a commit, committed after it

  Type* root(std::string_view name);  // get or create
};

// --- struct-level operations (store.cpp) ------------------------------------
Item* split_item(Txn& t, Item* left, std::uint64_t diff);
Item* get_item_clean_start(Txn& t, const ID& id);
Item* get_item_clean_end(Txn& t, const ID& id);
void integrate(Txn& t, ItemPtr item, std::uint64_t offset);  // takes ownership
void delete_item(Txn& t, Item* item);
void add_changed_type(Txn& t, Type* type, const std::optional<std::string>& sub);
void keep_item(Item* item, bool keep);
bool is_parent_of(const Type* parent, const Item* child);
// Calls f for every struct within [clock, clock+len) of a client, splitting at the ends.
template <class F>
void iterate_structs(Txn& t, std::vector<ItemPtr>& structs, Clock clock, Clock len, F&& f);
template <class F>
void iterate_deleted_structs(Txn& t, const DeleteSet& ds, F&& f);

// Transactions (doc.cpp)
std::unique_ptr<Txn> begin_txn(DocState& doc, TxnOrigin origin, bool local);
void commit_txn(DocState& doc, std::unique_ptr<Txn> txn);
void map_set(Txn& t, Type* map, std::string_view key, Content content);

// Updates (update.cpp)
Status apply_update_in(Txn& t, std::span<const std::uint8_t> update);
Bytes encode_state_as_update(const DocState& doc, const StateVector& sv);

// Undo hook (undo.cpp)
void undo_after_transaction(UndoState& um, Txn& t);

// Cleanup after a transaction: GC and merges (store.cpp)
void gc_and_merge(Txn& t);

// --- template bodies ----------------------------------------------------------
std::size_t find_index_clean_start(Txn& t, std::vector<ItemPtr>& structs, Clock clock);

template <class F>
void iterate_structs(Txn& t, std::vector<ItemPtr>& structs, Clock clock, Clock len, F&& f) {
  if (len == 0) return;
  Clock end = clock + len;
  std::size_t index = find_index_clean_start(t, structs, clock);
  do {
    Item* s = structs[index++].get();
    if (end < s->id.clock + s->length) {
      find_index_clean_start(t, structs, end);
    }
    f(s);
  } while (index < structs.size() && structs[index]->id.clock < end);
}

template <class F>
void iterate_deleted_structs(Txn& t, const DeleteSet& ds, F&& f) {
  for (auto& [client, dels] : ds.clients) {
    auto* structs = t.doc->store.find(client);
    if (!structs || structs->empty()) continue;
    Clock state = structs->back()->id.clock + structs->back()->length;
    for (std::size_t i = 0; i < dels.size() && dels[i].clock < state; ++i) {
      iterate_structs(t, *structs, dels[i].clock, dels[i].len, f);
    }
  }
}

}  // namespace ydoc::detail
