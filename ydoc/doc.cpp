// Documents, transactions and map operations.
#include <atomic>
#include <algorithm>
#include <random>

#include "ydoc/encoding.h"
#include "ydoc/internal.h"

namespace ydoc {

using namespace detail;

namespace {

// Holds the document state behind Doc, its transactions and its map handles. A write goes from
// TransactionMut into map_set() or delete_item() under an open Txn; ending it runs commit_txn(),
// which records the changed root keys, tells the undo managers, collects garbage and then commits
// deferred transactions. Reads find a key's current item and treat a deleted one as absent. The
// writer flag and the readers count in DocState admit either one writer or several readers, and
// Doc checks them before it hands out a transaction. State vectors and the JSON dump of nested
// types live here too.
ClientId random_client_id() {
  std::random_device rd;
  return static_cast<ClientId>(rd());
}

}  // namespace

// --- StateVector ------------------------------------------------------------------

Clock StateVector::get(ClientId client) const {
  // Binary search, which relies on entries_ being sorted by client. An unknown client reads as
  // clock 0, meaning nothing from it has been seen.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), client,
                             [](const auto& e, ClientId c) { return e.first < c; });
  return it != entries_.end() && it->first == client ? it->second : 0;
}

void StateVector::set(ClientId client, Clock clock) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), client,
                             [](const auto& e, ClientId c) { return e.first < c; });
  if (it != entries_.end() && it->first == client) {
    it->second = clock;
  } else {
    // Inserting at the lower bound keeps entries_ sorted, as both searches need.
    entries_.insert(it, {client, clock});
  }
}

Bytes StateVector::encode() const {
  Encoder e;
  e.var_uint(entries_.size());
  // Walks backwards so that higher client ids are written first: {1:5, 7:2} becomes the numbers 2,
  // 7, 2, 1, 5, starting with the entry count.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    e.var_uint(it->first);
    e.var_uint(it->second);
  }
  // buf is a member of a local, so without the move it would be copied.
  return std::move(e.buf);
}

// Fills a local vector first and assigns out only after the last entry, so a failed decode leaves
// out untouched. DecodeError is turned into a Status here. If a client is listed twice, the later
// clock wins through set().
Status StateVector::decode(std::span<const std::uint8_t> bytes, StateVector& out) {
  try {
    Decoder d(bytes);
    StateVector sv;
    std::uint64_t n = d.var_uint();
    // Each entry takes at least two bytes, so a count above the bytes left cannot be honest and is
    // refused before the loop.
    if (n > d.remaining()) return Status(Errc::unexpected_end, "state vector ends early");
    for (std::uint64_t i = 0; i < n; ++i) {
      ClientId c = d.var_uint();
      Clock k = d.var_uint();
      sv.set(c, k);
    }
    out = std::move(sv);
    return {};
  } catch (const DecodeError& e) {
    return Status(e.code, e.what);
  }
}

namespace detail {

// Finds a root type or creates it on first use. roots owns the Type through a unique_ptr, so the
// pointer in root_index and in map handles stays valid when the vector grows.
Type* DocState::root(std::string_view name) {
  auto it = root_index.find(name);
  if (it != root_index.end()) return it->second;
  auto t = std::make_unique<Type>();
  t->name = std::string(name);
  Type* p = t.get();
  roots.push_back(std::move(t));
  root_index.emplace(p->name, p);
  return p;
}

std::unique_ptr<Txn> begin_txn(DocState& doc, TxnOrigin origin, bool local) {
  auto t = std::make_unique<Txn>();
  t->doc = &doc;
  t->origin = std::move(origin);
  t->local = local;
  for (auto& cs : doc.store.clients) {
    if (cs.structs.empty()) continue;
    const Item& last = *cs.structs.back();
    // Stores the next free clock per client: a last struct at clock 10 with length 3 gives 13.
    // Clients without structs get no entry.
    t->before_state.emplace(cs.client, last.id.clock + last.length);
  }
  return t;
}

// Finishes a transaction and owns it until the end. The order matters: the delete set and
// after_state are completed first, the root change records follow, then the undo managers run, and
// garbage collection comes after them.
void commit_txn(DocState& doc, std::unique_ptr<Txn> txn) {
  Txn& t = *txn;
  t.delete_set.sort_and_merge();
  t.after_state = doc.store.state_vector();
  for (Type* type : t.changed) {
    if (type->item && type->item->deleted()) continue;
    // Climbs from the changed type to its root, adding each ancestor once, so a deep change also
    // marks the types around it.
    for (Type* p = type;;) {
      if (std::find(t.changed_parent_types.begin(), t.changed_parent_types.end(), p) == t.changed_parent_types.end())
        t.changed_parent_types.push_back(p);
      if (!p->item || !p->item->parent) break;
      p = p->item->parent;
    }
  }
  // A change inside a nested type counts for the top-level key that holds it.
  for (Type* type : t.changed) {
    // A root has no holding item and is skipped here; only nested types need mapping to a
    // top-level key.
    if (!type->item || type->item->deleted()) continue;
    Item* top = type->item;
    while (top->parent && top->parent->item) top = top->parent->item;
    if (!top->parent) continue;
    // An item with a key counts as a change of that key. A list child has none, so its root is
    // marked as changed as a whole.
    if (top->parent_sub) t.changed_root_keys.emplace_back(top->parent, *top->parent_sub);
    else t.changed_root_whole.push_back(top->parent);
  }
  for (Type* p : t.changed_parent_types) {
    if (p->item) continue;
    ++p->change_count;  // a root map
    // Each commit touching a root gets the next count and one record, which changed_keys_since()
    // later matches against the caller's number.
    Type::KeyedChange c{p->change_count, false, {}};
    for (auto& [root, key] : t.changed_root_keys)
      if (root == p) c.keys.push_back(key);
    c.whole = std::find(t.changed_root_whole.begin(), t.changed_root_whole.end(), p) != t.changed_root_whole.end();
    std::sort(c.keys.begin(), c.keys.end());
    // unique() only drops neighbours, hence the sort before it.
    c.keys.erase(std::unique(c.keys.begin(), c.keys.end()), c.keys.end());
    // A commit this wide (a room's first state, a whole document written) is read whole anyway.
    if (c.keys.size() > kRecentKeysPerChange) {
      c.whole = true;
      c.keys = {};
    }
    p->recent_keys.push_back(std::move(c));
    // Bounds the history. Readers notice a dropped record because the front count is then too high
    // for their starting point.
    if (p->recent_keys.size() > kRecentKeyedChanges) p->recent_keys.pop_front();
  }
  doc.current = nullptr;
  // Iterates over a copy, so a change to doc.undo_managers during these calls cannot invalidate
  // the loop.
  auto ums = doc.undo_managers;
  for (UndoState* um : ums) undo_after_transaction(*um, t);
  // Has to follow the undo managers, which need to see the deleted items before collection and
  // merging alter them.
  gc_and_merge(t);
  // Local writes advance our own clock as a matter of course. If a received update does so,
  // another peer is writing under the same id, and keeping it could give two different items the
  // same ID.
  if (!t.local) {
    Clock before = t.before(doc.client_id);
    Clock after = doc.store.state(doc.client_id);
    if (before != after) doc.client_id = random_client_id();  // someone else uses our id
  }
  while (!doc.deferred.empty()) {
    // Taken out of the queue before the recursive call, because that call drains the same queue
    // and would otherwise meet this entry again.
    auto next = std::move(doc.deferred.front());
    doc.deferred.erase(doc.deferred.begin());
    commit_txn(doc, std::move(next));
  }
}

// Writes a key by adding a new item to the right of the key's current one; the old item is not
// edited here, and integrate() does the linking. A removed key still has its deleted item in the
// map, so a later write attaches to that item.
void map_set(Txn& t, Type* map, std::string_view key, Content content) {
  auto it = map->map.find(key);
  Item* left = it == map->map.end() ? nullptr : it->second;
  ClientId me = t.doc->client_id;
  auto item = std::make_unique<Item>();
  // The store's state for our client is its next unused clock, so the new id continues our
  // sequence without a gap.
  item->id = ID{me, t.doc->store.state(me)};
  item->left = left;
  // An item can span several clocks, so the origin is the last id of the left neighbour, not its
  // first.
  if (left) item->origin = left->last_id();
  item->parent_kind = ParentKind::type;
  item->parent = map;
  item->parent_sub = std::string(key);
  item->content = std::move(content);
  item->length = item->content.length();
  integrate(t, std::move(item), 0);
}

}  // namespace detail

// --- values -------------------------------------------------------------------------

namespace {

ValueView view_of(const Item* item) {
  ValueView v;
  // Keeps a raw pointer that to_json() follows later, so a view must not be used after its item is
  // gone.
  v.item_ = item;
  const Content& c = item->content;
  switch (c.kind) {
    case ContentKind::binary:
      v.kind = ValueKind::bytes;
      v.bytes = c.bin;
      break;
    case ContentKind::any:
      // Content may hold several values, and the last one is the entry's value. A number keeps
      // kind any and additionally fills number.
      if (!c.any.empty() && c.any.back().tag == Any::Tag::string) {
        v.kind = ValueKind::text;
        v.text = c.any.back().str;
      } else {
        v.kind = ValueKind::any;
        if (!c.any.empty() && c.any.back().tag == Any::Tag::number) v.number = c.any.back().num;
      }
      break;
    case ContentKind::json: v.kind = ValueKind::json; break;
    case ContentKind::embed: v.kind = ValueKind::embed; break;
    case ContentKind::format: v.kind = ValueKind::format; break;
    case ContentKind::type: v.kind = ValueKind::type; break;
    case ContentKind::doc: v.kind = ValueKind::doc; break;
    default: v.kind = ValueKind::any; break;
  }
  return v;
}

// Declared ahead because the three writers recurse in a circle: an item prints its type, the type
// prints its map, and the map prints its items.
void type_to_json(const Type& t, std::string& out);

// The value of a map entry: the last element of its content.
void item_value_json(const Item& item, std::string& out) {
  const Content& c = item.content;
  switch (c.kind) {
    case ContentKind::binary: out += "{\"bin\":\"" + hex(c.bin) + "\"}"; break;
    case ContentKind::any:
      if (c.any.empty()) out += "null";
      else any_to_json(c.any.back(), out);
      break;
    case ContentKind::json:
      // "undefined" is not a JSON token, so it is printed as null.
      if (c.json.empty() || c.json.back() == "undefined") out += "null";
      else out += c.json.back();
      break;
    case ContentKind::string: {
      // Takes one UTF-16 unit. If the text ends in a surrogate pair, that unit is half a pair and
      // prints as U+FFFD.
      std::u16string last = c.str.empty() ? u"" : c.str.substr(c.str.size() - 1);
      json_string(utf16_to_utf8(last), out);
      break;
    }
    // value goes out unquoted and unescaped, so it must already be JSON text.
    case ContentKind::embed: out += "{\"embed\":" + c.value + "}"; break;
    case ContentKind::format:
      out += "{\"format\":[";
      json_string(c.key, out);
      out += "," + c.value + "]}";
      break;
    case ContentKind::doc:
      out += "{\"doc\":";
      json_string(c.key, out);
      out += "}";
      break;
    case ContentKind::type: type_to_json(*c.type, out); break;
    default: out += "null"; break;
  }
}

void map_entries_json(const Type& t, std::string& out) {
  out.push_back('{');
  bool first = true;
  // Sorted entries make the output independent of the order in which keys were written.
  for (auto& [k, item] : sorted_entries(t)) {
    if (item->deleted()) continue;
    if (!first) out.push_back(',');
    first = false;
    json_string(k, out);
    out.push_back(':');
    item_value_json(*item, out);
  }
  out.push_back('}');
}

void type_to_json(const Type& t, std::string& out) {
  // A root whose kind is still unset prints as -1.
  out += "{\"type\":" + std::to_string(t.type_ref == kRoot ? -1 : int(t.type_ref));
  if (t.type_ref == kXmlElement || t.type_ref == kXmlHook) {
    out += ",\"name\":";
    json_string(t.name, out);
  }
  out += ",\"map\":";
  map_entries_json(t, out);
  out += ",\"list\":[";
  bool first = true;
  bool in_str = false;  // consecutive string runs print as one string
  std::u16string run;
  // Closes a pending string run as one list element. It has to run before any other element is
  // written and once after the loop, or a trailing run would be lost.
  auto flush = [&] {
    if (!in_str) return;
    if (!first) out.push_back(',');
    first = false;
    json_string(utf16_to_utf8(run), out);
    run.clear();
    in_str = false;
  };
  auto sep = [&] {
    if (!first) out.push_back(',');
    first = false;
  };
  for (const Item* i = t.start; i; i = i->right) {
    // Skips without flushing, so "ab" and "cd" on either side of a deleted item print as "abcd".
    if (i->deleted()) continue;
    const Content& c = i->content;
    if (c.kind == ContentKind::string) {
      in_str = true;
      // Joined as UTF-16 before conversion, so a surrogate pair split between two items still
      // becomes one character.
      run += c.str;
      continue;
    }
    flush();
    switch (c.kind) {
      case ContentKind::any:
        // In a list each value counts as an element, unlike a map entry, which shows only the
        // last.
        for (auto& a : c.any) {
          sep();
          any_to_json(a, out);
        }
        break;
      case ContentKind::json:
        for (auto& j : c.json) {
          sep();
          out += j == "undefined" ? "null" : j;
        }
        break;
      default:
        sep();
        item_value_json(*i, out);
        break;
    }
  }
  flush();
  out += "]}";
}

}  // namespace

std::string ValueView::to_json() const {
  std::string out;
  // A view without an item gives an empty string, not null.
  if (item_) item_value_json(*static_cast<const Item*>(item_), out);
  return out;
}

const std::string& MapRef::name() const { return type_->name; }
std::uint64_t MapRef::change_count() const { return type_ ? type_->change_count : 0; }

// Returns the sorted keys changed after count since. An empty vector means nothing changed;
// nullopt means the answer is unknown or too large and the caller has to read the whole map.
std::optional<std::vector<std::string>> MapRef::changed_keys_since(std::uint64_t since, std::size_t limit) const {
  if (!type_ || since > type_->change_count) return std::nullopt;
  std::vector<std::string> out;
  if (since == type_->change_count) return out;
  const auto& recent = type_->recent_keys;
  // The record right after since must still be there. With records 4, 5 and 6 kept, since 3 can be
  // answered, but since 2 cannot because record 3 is gone.
  if (recent.empty() || recent.front().count > since + 1) return std::nullopt;  // forgotten
  std::size_t n = 0;
  for (const auto& c : recent) {
    if (c.count <= since) continue;
    if (c.whole) return std::nullopt;
    // Counts keys before duplicates are removed, so one key changed in three commits uses three of
    // the limit.
    n += c.keys.size();
    if (n > limit) return std::nullopt;
  }
  out.reserve(n);
  for (const auto& c : recent)
    if (c.count > since) out.insert(out.end(), c.keys.begin(), c.keys.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// --- read operations -------------------------------------------------------------------

std::optional<ValueView> ReadTxn::get(MapRef map, std::string_view key) const {
  const Type* t = map.type_;
  auto it = t->map.find(key);
  // Removed keys stay in the map with a deleted item, so finding the key is not enough.
  if (it == t->map.end() || it->second->deleted()) return std::nullopt;
  return view_of(it->second);
}

bool ReadTxn::contains(MapRef map, std::string_view key) const {
  const Type* t = map.type_;
  auto it = t->map.find(key);
  return it != t->map.end() && !it->second->deleted();
}

std::size_t ReadTxn::len(MapRef map) const {
  std::size_t n = 0;
  // The map's own size would include deleted entries, so they are counted one by one.
  for (auto& [k, item] : map.type_->map)
    if (!item->deleted()) ++n;
  return n;
}

void ReadTxn::for_each(MapRef map, const std::function<void(std::string_view, const ValueView&)>& f) const {
  for (auto& [k, item] : sorted_entries(*map.type_))
    if (!item->deleted()) f(k, view_of(item));
}

std::vector<std::string> ReadTxn::keys(MapRef map) const {
  std::vector<std::string> out;
  for (auto& [k, item] : sorted_entries(*map.type_))
    if (!item->deleted()) out.emplace_back(k);
  return out;
}

std::string ReadTxn::to_json(MapRef map) const {
  std::string out;
  map_entries_json(*map.type_, out);
  return out;
}

StateVector ReadTxn::state_vector() const {
  StateVector sv;
  for (auto& [c, k] : doc_->store.state_vector()) sv.set(c, k);
  return sv;
}

Bytes ReadTxn::encode_state_vector() const { return state_vector().encode(); }

Bytes ReadTxn::encode_state_as_update(const StateVector& since) const {
  return detail::encode_state_as_update(*doc_, since);
}

// --- transactions -------------------------------------------------------------------------

Transaction::Transaction(std::shared_ptr<DocState> doc) : ReadTxn(std::move(doc)) {
  // Registers the reader, which keeps writers out until end() takes it off again.
  ++doc_->readers;
  open_ = true;
}

Transaction::Transaction(Transaction&& other) noexcept : ReadTxn(std::move(other)), open_(other.open_) {
  // The source gives up its claim; otherwise its destructor would release the same reader a second
  // time.
  other.open_ = false;
}

Transaction::~Transaction() { end(); }

void Transaction::end() {
  // The flag makes end() repeatable, so the destructor after an explicit end() does nothing.
  if (open_) {
    --doc_->readers;
    open_ = false;
  }
}

// Expects the caller to have checked that no other transaction is open, as the Doc methods do. It
// works on doc_, since the parameter has been moved into the base.
TransactionMut::TransactionMut(std::shared_ptr<DocState> doc, Origin origin) : ReadTxn(std::move(doc)) {
  auto t = begin_txn(*doc_, TxnOrigin{std::move(origin), nullptr}, true);
  // Held as a raw owning pointer until commit() puts it back into a unique_ptr.
  txn_ = t.release();
  doc_->writer = true;
  doc_->current = txn_;
}

TransactionMut::TransactionMut(TransactionMut&& other) noexcept : ReadTxn(std::move(other)), txn_(other.txn_) {
  // doc_->current needs no update, because the Txn itself stays at the same address.
  other.txn_ = nullptr;
}

TransactionMut::~TransactionMut() { commit(); }

void TransactionMut::commit() {
  if (!txn_) return;
  std::unique_ptr<Txn> t(txn_);
  // Cleared before the commit, so a second commit() or the destructor returns at once. origin()
  // and the write methods dereference txn_ and must be called before this point.
  txn_ = nullptr;
  doc_->writer = false;
  commit_txn(*doc_, std::move(t));
}

const Origin& TransactionMut::origin() const { return txn_->origin.tag; }

void TransactionMut::insert(MapRef map, std::string_view key, std::span<const std::uint8_t> bytes) {
  Content c;
  c.kind = ContentKind::binary;
  c.bin.assign(bytes.begin(), bytes.end());
  map_set(*txn_, map.type_, key, std::move(c));
}

void TransactionMut::insert_text(MapRef map, std::string_view key, std::string_view text) {
  Content c;
  c.kind = ContentKind::any;
  // Repairs invalid UTF-8 before storing, so the text read back can differ from the input.
  c.any.push_back(Any::string(sanitize_utf8(text)));
  map_set(*txn_, map.type_, key, std::move(c));
}

void TransactionMut::insert_number(MapRef map, std::string_view key, double value) {
  Content c;
  c.kind = ContentKind::any;
  Any a;
  a.tag = Any::Tag::number;
  a.num = value;
  c.any.push_back(std::move(a));
  map_set(*txn_, map.type_, key, std::move(c));
}

// Returns true only if a live entry was deleted; an absent or already removed key changes nothing.
bool TransactionMut::remove(MapRef map, std::string_view key) {
  auto it = map.type_->map.find(key);
  if (it == map.type_->map.end() || it->second->deleted()) return false;
  delete_item(*txn_, it->second);
  return true;
}

Status TransactionMut::apply_update(std::span<const std::uint8_t> update) { return apply_update_in(*txn_, update); }

// --- Doc -----------------------------------------------------------------------------------

Doc::Doc() : Doc(DocOptions{}) {}

// The state is shared with the transactions, which therefore keep it alive if the Doc handle goes
// first.
Doc::Doc(DocOptions options) : state_(std::make_shared<DocState>()) {
  static std::atomic<std::uint64_t> instances{0};
  // Counts from 1, which leaves 0 for a moved-from Doc in instance_id().
  state_->instance = ++instances;
  state_->client_id = options.client_id ? *options.client_id : random_client_id();
  state_->gc = options.gc;
}

Doc::~Doc() = default;
std::uint64_t Doc::instance_id() const { return state_ ? state_->instance : 0; }
Doc::Doc(Doc&&) noexcept = default;
Doc& Doc::operator=(Doc&&) noexcept = default;

ClientId Doc::client_id() const { return state_->client_id; }
bool Doc::gc() const { return state_->gc; }

MapRef Doc::get_or_insert_map(std::string_view name) {
  Type* t = state_->root(name);
  // Only a root without a kind becomes a map; an existing kind is kept.
  if (t->type_ref == kRoot) t->type_ref = kMap;
  return MapRef(t);
}

// Unlike get_or_insert_map(), neither creates the root nor sets its kind.
std::optional<MapRef> Doc::get_map(std::string_view name) const {
  auto it = state_->root_index.find(name);
  if (it == state_->root_index.end()) return std::nullopt;
  return MapRef(it->second);
}

std::vector<std::string> Doc::root_names() const {
  std::vector<std::string> out;
  for (auto& [k, t] : state_->root_index) out.push_back(k);
  return out;
}

TransactionMut Doc::transact_mut(Origin origin) {
  // A writer needs the document to itself, so open readers refuse it too. try_transact_mut()
  // applies the same test but returns nullopt.
  if (state_->writer || state_->readers > 0) throw TransactionError("a transaction is already open");
  return TransactionMut(state_, std::move(origin));
}

std::optional<TransactionMut> Doc::try_transact_mut(Origin origin) {
  if (state_->writer || state_->readers > 0) return std::nullopt;
  return TransactionMut(state_, std::move(origin));
}

Transaction Doc::transact() const {
  // Readers may overlap, so only an open writer is refused.
  if (state_->writer) throw TransactionError("a write transaction is open");
  return Transaction(state_);
}

std::optional<Transaction> Doc::try_transact() const {
  if (state_->writer) return std::nullopt;
  return Transaction(state_);
}

// The temporary transaction lasts until the end of the full expression, so the reader is released
// on return. These three throw while a writer is open.
StateVector Doc::state_vector() const { return transact().state_vector(); }
Bytes Doc::encode_state_vector() const { return transact().encode_state_vector(); }
Bytes Doc::encode_state_as_update(const StateVector& since) const { return transact().encode_state_as_update(since); }

Status Doc::apply_update(std::span<const std::uint8_t> update, Origin origin) {
  auto t = try_transact_mut(std::move(origin));
  if (!t) return Status(Errc::transaction_open, "a transaction is already open");
  // The result is computed first; the commit runs when t is destroyed on return.
  return t->apply_update(update);
}

bool Doc::has_pending() const { return state_->pending.has_value() || state_->pending_ds.has_value(); }

}  // namespace ydoc
