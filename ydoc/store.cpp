// Struct store, delete sets and the struct-level algorithms: splitting,
// integration, deletion, garbage collection and merging.
#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "ydoc/internal.h"

namespace ydoc::detail {

// --- content ------------------------------------------------------------------

std::uint64_t Content::length() const {
  // Measured in clock units: one per JSON text, per any value and per UTF-16 unit, so "a" followed
  // by an emoji outside the BMP counts 3. The remaining kinds occupy a single clock.
  switch (kind) {
    case ContentKind::deleted: return deleted_len;
    case ContentKind::json: return json.size();
    case ContentKind::string: return str.size();
    case ContentKind::any: return any.size();
    default: return 1;
  }
}

Content Content::copy() const {
  Content c;
  c.kind = kind;
  c.deleted_len = deleted_len;
  c.json = json;
  c.bin = bin;
  c.str = str;
  c.key = key;
  c.value = value;
  c.any = any;
  // A nested type is recreated empty: its kind and name carry over, but its children, map entries
  // and counters do not. Its item pointer stays null until integrate_content sets it.
  if (type) {
    c.type = std::make_unique<Type>();
    c.type->type_ref = type->type_ref;
    c.type->name = type->name;
  }
  return c;
}

// Keeps [0, offset) here and returns the rest; a deleted run of 10 split at 4 leaves 4 and returns
// 6. Item::length is not touched, so the caller must adjust it.
Content Content::splice(std::uint64_t offset) {
  Content r;
  r.kind = kind;
  switch (kind) {
    case ContentKind::deleted:
      r.deleted_len = deleted_len - offset;
      deleted_len = offset;
      break;
    case ContentKind::json:
      r.json.assign(std::make_move_iterator(json.begin() + static_cast<std::ptrdiff_t>(offset)),
                    std::make_move_iterator(json.end()));
      // The tail was only moved from, so the emptied elements still have to be cut off.
      json.resize(offset);
      break;
    case ContentKind::any:
      r.any.assign(std::make_move_iterator(any.begin() + static_cast<std::ptrdiff_t>(offset)),
                   std::make_move_iterator(any.end()));
      any.resize(offset);
      break;
    case ContentKind::string: {
      r.str = str.substr(offset);
      str.resize(offset);
      // A split inside a surrogate pair turns both halves into U+FFFD.
      if (!str.empty()) {
        char16_t last = str.back();
        if (last >= 0xd800 && last <= 0xdbff) {
          // U+FFFD is one UTF-16 unit, like the surrogate it replaces, so both lengths and the
          // clocks derived from them stay the same.
          str.back() = 0xfffd;
          if (!r.str.empty()) r.str[0] = 0xfffd;
        }
      }
      break;
    }
    default:
      throw std::logic_error("content of length 1 cannot be split");
  }
  return r;
}

// Merging empties or duplicates right's elements, so after true the caller must discard right. On
// false neither side has changed.
bool Content::merge_with(Content& right) {
  if (kind != right.kind) return false;
  switch (kind) {
    case ContentKind::deleted:
      deleted_len += right.deleted_len;
      return true;
    case ContentKind::json:
      json.insert(json.end(), std::make_move_iterator(right.json.begin()), std::make_move_iterator(right.json.end()));
      return true;
    case ContentKind::string:
      str += right.str;
      return true;
    case ContentKind::any:
      any.insert(any.end(), std::make_move_iterator(right.any.begin()), std::make_move_iterator(right.any.end()));
      return true;
    default:
      return false;
  }
}

// --- delete sets --------------------------------------------------------------

std::vector<DeleteItem>* DeleteSet::find(ClientId c) {
  // The pointer refers into the clients vector, so adding a new client can invalidate it.
  for (auto& [client, v] : clients)
    if (client == c) return &v;
  return nullptr;
}

const std::vector<DeleteItem>* DeleteSet::find(ClientId c) const {
  for (auto& [client, v] : clients)
    if (client == c) return &v;
  return nullptr;
}

void DeleteSet::add(ClientId c, Clock clock, Clock len) {
  auto* v = find(c);
  if (!v) {
    clients.emplace_back(c, std::vector<DeleteItem>{});
    v = &clients.back().second;
  }
  // The range is appended as is; ranges may overlap or be out of order until sort_and_merge runs,
  // and contains must not be used before that.
  v->push_back(DeleteItem{clock, len});
}

// Compacts in place, with j counting the ranges kept so far. Ranges that touch or overlap are
// joined: {0,3}, {3,2}, {10,1} become {0,5}, {10,1}.
void DeleteSet::sort_and_merge() {
  for (auto& [client, dels] : clients) {
    std::stable_sort(dels.begin(), dels.end(), [](const DeleteItem& a, const DeleteItem& b) { return a.clock < b.clock; });
    std::size_t j = 1;
    for (std::size_t i = 1; i < dels.size(); ++i) {
      DeleteItem& left = dels[j - 1];
      const DeleteItem& right = dels[i];
      if (left.clock + left.len >= right.clock) {
        // The max covers a range lying wholly inside the left one: {0,10} and {2,3} give max(10,
        // 5) = 10, where taking the right end alone would shrink the range.
        left.len = std::max(left.len, right.clock + right.len - left.clock);
      } else {
        if (j < i) dels[j] = right;
        ++j;
      }
    }
    // Since j starts at 1, resizing an empty list would add a range that was never deleted.
    if (!dels.empty()) dels.resize(j);
  }
}

bool DeleteSet::contains(const ID& id) const {
  const auto* dis = find(id.client);
  if (!dis) return false;
  // Binary search, which relies on the ranges being sorted and disjoint.
  std::size_t lo = 0, hi = dis->size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    const DeleteItem& d = (*dis)[mid];
    if (d.clock <= id.clock) {
      if (id.clock < d.clock + d.len) return true;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

// Clients of a come first in their own order, followed by those found only in b. Both inputs stay
// unchanged, and the result is already sorted and merged.
DeleteSet merge_delete_sets(const DeleteSet& a, const DeleteSet& b) {
  DeleteSet m;
  for (auto& [c, v] : a.clients) {
    auto dels = v;
    if (auto* o = b.find(c)) dels.insert(dels.end(), o->begin(), o->end());
    m.clients.emplace_back(c, std::move(dels));
  }
  for (auto& [c, v] : b.clients)
    if (!a.find(c)) m.clients.emplace_back(c, v);
  m.sort_and_merge();
  return m;
}

std::vector<std::pair<std::string_view, Item*>> sorted_entries(const Type& t) {
  std::vector<std::pair<std::string_view, Item*>> v;
  v.reserve(t.map.size());
  // The views point at the key strings inside the map, so the result must not outlive those
  // entries.
  for (auto& [k, item] : t.map) v.emplace_back(k, item);
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return v;
}

// --- struct store -------------------------------------------------------------

std::vector<ItemPtr>* StructStore::find(ClientId c) {
  auto it = index.find(c);
  return it == index.end() ? nullptr : &clients[it->second].structs;
}

const std::vector<ItemPtr>* StructStore::find(ClientId c) const {
  auto it = index.find(c);
  return it == index.end() ? nullptr : &clients[it->second].structs;
}

std::vector<ItemPtr>& StructStore::get_or_create(ClientId c) {
  auto it = index.find(c);
  if (it != index.end()) return clients[it->second].structs;
  // The size before the push is the position the new entry is about to take. Removing or
  // reordering clients would break this index.
  index.emplace(c, clients.size());
  clients.push_back(ClientStructs{c, {}});
  return clients.back().structs;
}

// The next clock expected from this client: the end of its last struct, or 0 when nothing is
// stored for it.
Clock StructStore::state(ClientId c) const {
  const auto* v = find(c);
  if (!v || v->empty()) return 0;
  const Item& last = *v->back();
  return last.id.clock + last.length;
}

std::vector<std::pair<ClientId, Clock>> StructStore::state_vector() const {
  std::vector<std::pair<ClientId, Clock>> sv;
  sv.reserve(clients.size());
  for (auto& cs : clients) {
    if (cs.structs.empty()) continue;
    const Item& last = *cs.structs.back();
    sv.emplace_back(cs.client, last.id.clock + last.length);
  }
  return sv;
}

// Binary search for the struct whose [clock, clock + length) range covers the clock, not just one
// starting there. With structs 0..4 and 5..9, clock 7 gives index 1. It depends on the ordering
// that add_struct enforces; a clock at or past the end throws.
std::size_t find_index(const std::vector<ItemPtr>& structs, Clock clock) {
  std::size_t lo = 0, hi = structs.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    const Item& s = *structs[mid];
    if (s.id.clock <= clock) {
      if (clock < s.id.clock + s.length) return mid;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  throw std::logic_error("struct not found");
}

Item* get_item(const StructStore& store, const ID& id) {
  const auto* v = store.find(id.client);
  if (!v) throw std::logic_error("struct not found");
  return (*v)[find_index(*v, id.clock)].get();
}

// --- splitting ------------------------------------------------------------------

Item* split_item(Txn& t, Item* left, std::uint64_t diff) {
  // Needs 0 < diff < length, which is not checked here. An item at clock 10 with length 5 and diff
  // 2 keeps 10..11, and the new item covers 12..14 with origin 11. The left part stays the same
  // object, so pointers to it remain valid.
  auto right = std::make_unique<Item>();
  Item* r = right.get();
  r->id = ID{left->id.client, left->id.clock + diff};
  r->length = left->length - diff;
  r->kind = StructKind::item;
  r->left = left;
  // Pointing at the last unit of the left part is what lets merge_structs recognise the halves and
  // join them again.
  r->origin = ID{left->id.client, left->id.clock + diff - 1};
  r->right = left->right;
  r->right_origin = left->right_origin;
  r->parent_kind = left->parent_kind;
  r->parent = left->parent;
  r->parent_sub = left->parent_sub;
  // This throws for content of length 1; it runs before any neighbour is relinked, so the list is
  // still intact then.
  r->content = left->content.splice(diff);
  r->deleted_ = left->deleted_;
  r->keep = left->keep;
  // The redone copy is addressed unit by unit, so the right half points diff clocks further on.
  if (left->redone) r->redone = ID{left->redone->client, left->redone->clock + diff};
  left->right = r;
  if (r->right) r->right->left = r;
  // Lets gc_and_merge try to rejoin the halves if nothing came between them.
  t.merge_structs.push_back(r->id);
  // The map must name the last item of a key's chain, and that is now the right half.
  if (r->parent_sub && !r->right && r->parent) {
    auto it = r->parent->map.find(*r->parent_sub);
    if (it != r->parent->map.end()) it->second = r;
  }
  left->length = diff;
  auto& structs = t.doc->store.get_or_create(left->id.client);
  std::size_t idx = find_index(structs, left->id.clock);
  // Later indexes shift by one and element iterators become invalid, but Item addresses hold
  // because the vector stores owning pointers.
  structs.insert(structs.begin() + static_cast<std::ptrdiff_t>(idx + 1), std::move(right));
  return r;
}

std::size_t find_index_clean_start(Txn& t, std::vector<ItemPtr>& structs, Clock clock) {
  // Returns the index of a struct that starts exactly at clock, splitting an item if needed. GC
  // and skip structs are not split, so for them the result may start earlier.
  std::size_t idx = find_index(structs, clock);
  Item* s = structs[idx].get();
  if (s->id.clock < clock && s->kind == StructKind::item) {
    split_item(t, s, clock - s->id.clock);
    return idx + 1;
  }
  return idx;
}

Item* get_item_clean_start(Txn& t, const ID& id) {
  auto* structs = t.doc->store.find(id.client);
  if (!structs) throw std::logic_error("struct not found");
  return (*structs)[find_index_clean_start(t, *structs, id.clock)].get();
}

Item* get_item_clean_end(Txn& t, const ID& id) {
  auto* structs = t.doc->store.find(id.client);
  if (!structs) throw std::logic_error("struct not found");
  std::size_t idx = find_index(*structs, id.clock);
  Item* s = (*structs)[idx].get();
  // For an item covering 10..14 and clock 12, the split uses diff 3, and s itself shrinks to
  // 10..12, so s is still the right result.
  if (id.clock != s->id.clock + s->length - 1 && s->kind == StructKind::item) {
    split_item(t, s, id.clock - s->id.clock + 1);
  }
  return s;
}

// --- changes, keep, parents ------------------------------------------------------

void add_changed_type(Txn& t, Type* type, const std::optional<std::string>& sub) {
  Item* item = type->item;
  if (item == nullptr) {
    if (sub) {
      // A replaced entry (the old item deleted, the new one added) notes its key once.
      const auto& keys = t.changed_root_keys;
      // Only the last entry is compared, so a key can appear again once another key has been noted
      // in between.
      if (keys.empty() || keys.back().first != type || keys.back().second != *sub) t.changed_root_keys.emplace_back(type, *sub);
    }
    else t.changed_root_whole.push_back(type);
  }
  // A nested type is noted only if its item existed before this transaction and is still live.
  // With a before clock of 5, a type whose item has clock 7 is new and is left out.
  if (item == nullptr || (item->id.clock < t.before(item->id.client) && !item->deleted())) {
    if (std::find(t.changed.begin(), t.changed.end(), type) == t.changed.end()) t.changed.push_back(type);
  }
}

void keep_item(Item* item, bool keep) {
  // The flag has to reach the ancestors too, because gc_content collects the children of a
  // collected type without looking at their own keep flag. The walk ends at a root or at the first
  // item already in the wanted state.
  while (item != nullptr && item->keep != keep) {
    item->keep = keep;
    item = item->parent ? item->parent->item : nullptr;
  }
}

// Matches at any depth, not only for the direct parent, by climbing from each type to the item
// that holds it.
bool is_parent_of(const Type* parent, const Item* child) {
  while (child != nullptr) {
    if (child->parent == parent) return true;
    child = child->parent ? child->parent->item : nullptr;
  }
  return false;
}

// --- deletion -------------------------------------------------------------------

namespace {

void delete_content(Txn& t, Item* item) {
  if (item->content.kind != ContentKind::type) return;
  Type* type = item->content.type.get();
  for (Item* c = type->start; c != nullptr; c = c->right) {
    // Live children are deleted recursively. Those deleted in an earlier transaction are not in
    // this delete set, so they are queued for merging by hand; otherwise the cleanup would not
    // visit them once they are collected.
    if (!c->deleted()) {
      delete_item(t, c);
    } else if (c->id.clock < t.before(c->id.client)) {
      t.merge_structs.push_back(c->id);
    }
  }
  // The map names just the newest item of each key; older ones were deleted when they were
  // replaced. Sorting keeps the order of the recorded deletions independent of hash order.
  for (auto& [k, c] : sorted_entries(*type)) {
    if (!c->deleted()) {
      delete_item(t, c);
    } else if (c->id.clock < t.before(c->id.client)) {
      t.merge_structs.push_back(c->id);
    }
  }
  // A type that is gone needs no change entry. Its item is already marked deleted, so deleting the
  // children above did not add a nested type again.
  auto it = std::find(t.changed.begin(), t.changed.end(), type);
  if (it != t.changed.end()) t.changed.erase(it);
}

}  // namespace

// Does nothing on a second call, so the parent's length is reduced once. The deleted flag must be
// set before delete_content runs, because add_changed_type checks it while the children are
// deleted.
void delete_item(Txn& t, Item* item) {
  if (item->deleted()) return;
  Type* parent = item->parent;
  if (item->countable() && !item->parent_sub && parent) parent->length -= item->length;
  item->deleted_ = true;
  t.delete_set.add(item->id.client, item->id.clock, item->length);
  if (parent) add_changed_type(t, parent, item->parent_sub);
  delete_content(t, item);
}

// --- integration -----------------------------------------------------------------

namespace {

void add_struct(Txn& t, ItemPtr s) {
  auto& structs = t.doc->store.get_or_create(s->id.client);
  // Each client's structs must cover its clocks from 0 without gaps or overlaps; find_index and
  // state depend on this.
  if (!structs.empty()) {
    const Item& last = *structs.back();
    if (last.id.clock + last.length != s->id.clock) throw std::logic_error("struct out of order");
  } else if (s->id.clock != 0) {
    throw std::logic_error("struct out of order");
  }
  structs.push_back(std::move(s));
}

void integrate_content(Txn& t, Item* item) {
  switch (item->content.kind) {
    case ContentKind::deleted:
      // Content that arrives already deleted never goes through delete_item, so its range is
      // recorded here.
      t.delete_set.add(item->id.client, item->id.clock, item->content.deleted_len);
      item->deleted_ = true;
      break;
    case ContentKind::type:
      // This back link is what the walks up through parents follow.
      item->content.type->item = item;
      break;
    default:
      break;
  }
}

}  // namespace

// Offset is the number of leading units the store already holds. The caller supplies left, right
// and a resolved parent; this places the item among concurrent ones, links it and stores it. An
// item without a resolved parent is stored as GC instead.
void integrate(Txn& t, ItemPtr owned, std::uint64_t offset) {
  Item* self = owned.get();
  if (self->kind == StructKind::gc) {
    if (offset > 0) {
      self->id.clock += offset;
      self->length -= offset;
    }
    add_struct(t, std::move(owned));
    return;
  }
  if (offset > 0) {
    // With clock 10, length 5 and offset 2, the item becomes clock 12 with length 3, its left
    // neighbour is the item ending at 11, and only the tail of the content is kept.
    self->id.clock += offset;
    self->left = get_item_clean_end(t, ID{self->id.client, self->id.clock - 1});
    self->origin = self->left->last_id();
    self->content = self->content.splice(offset);
    self->length -= offset;
  }
  if (self->parent_kind == ParentKind::type && self->parent) {
    Type* parent = self->parent;
    // The newest item of this key, looked up once (the map does not change until it is set below).
    Item* newest = nullptr;
    if (self->parent_sub) {
      auto it = parent->map.find(*self->parent_sub);
      if (it != parent->map.end()) newest = it->second;
    }
    // Conflicts need resolving only if left and right are not direct neighbours, meaning something
    // was already placed between them. Otherwise the given position stands.
    if ((!self->left && (!self->right || self->right->left != nullptr)) || (self->left && self->left->right != self->right)) {
      Item* left = self->left;
      Item* o;
      if (left) {
        o = left->right;
      } else if (self->parent_sub) {
        // A key's chain has no start pointer, so its oldest item is reached by walking left from
        // the newest.
        o = newest;
        while (o && o->left) o = o->left;
      } else {
        o = parent->start;
      }
      // Items between the origin and this; conflicting ones are a subset.
      std::vector<Item*> before_origin;
      // Holds the items scanned since left last moved, which is why it is cleared each time left
      // advances.
      std::vector<Item*> conflicting;
      auto contains = [](const std::vector<Item*>& v, Item* x) { return std::find(v.begin(), v.end(), x) != v.end(); };
      while (o && o != self->right) {
        before_origin.push_back(o);
        conflicting.push_back(o);
        if (same_id(self->origin, o->origin)) {
          // With equal origins the lower client goes left. If clients 1 and 2 both insert at the
          // start, 2 arriving second steps past 1, while 1 arriving second meets 2 with the same
          // right origin and stops before it. Either way the order is 1, 2.
          if (o->id.client < self->id.client) {
            left = o;
            conflicting.clear();
          } else if (same_id(self->right_origin, o->right_origin)) {
            break;
          }
        } else if (o->origin && contains(before_origin, get_item(t.doc->store, *o->origin))) {
          // Here o follows an item already scanned. If that item was settled to the left of this
          // one, o goes left along with it; if it is still in conflict, o stays undecided too.
          if (!contains(conflicting, get_item(t.doc->store, *o->origin))) {
            left = o;
            conflicting.clear();
          }
        } else {
          // The origin of o lies before the scanned range, so neither o nor anything after it can
          // move this item further right.
          break;
        }
        o = o->right;
      }
      self->left = left;
    }
    // The right neighbour is read again from the list, since the scan may have moved left.
    if (self->left) {
      self->right = self->left->right;
      self->left->right = self;
    } else {
      Item* r;
      if (self->parent_sub) {
        r = newest;
        while (r && r->left) r = r->left;
      } else {
        r = parent->start;
        parent->start = self;
      }
      self->right = r;
    }
    if (self->right) {
      self->right->left = self;
    } else if (self->parent_sub) {
      // With nothing to its right, this is the newest value of the key, so it takes over the map
      // entry and the value it replaces is deleted.
      parent->map[*self->parent_sub] = self;
      if (self->left) delete_item(t, self->left);
    }
    if (!self->parent_sub && self->countable() && !self->deleted_) parent->length += self->length;
    // Ownership moves into the store here; self stays valid because the Item itself does not move.
    add_struct(t, std::move(owned));
    integrate_content(t, self);
    add_changed_type(t, parent, self->parent_sub);
    // An item under a deleted parent, or one older than the key's current value, is deleted at
    // once. It must be stored and counted first, as delete_item takes back the length added above.
    if ((parent->item && parent->item->deleted()) || (self->parent_sub && self->right)) delete_item(t, self);
  } else {
    // No parent: the struct is kept as GC.
    auto gc = std::make_unique<Item>();
    // Keeping the id and length leaves no gap in the client's clocks. The original item is freed
    // on return.
    gc->id = self->id;
    gc->length = self->length;
    gc->kind = StructKind::gc;
    add_struct(t, std::move(gc));
  }
}

// --- garbage collection and merging -------------------------------------------------

namespace {

void replace_with_gc(StructStore& store, Item* item) {
  auto* structs = store.find(item->id.client);
  // The slot is reused, so indexes into the vector stay valid during collection, while pointers to
  // the old item do not.
  std::size_t idx = find_index(*structs, item->id.clock);
  auto gc = std::make_unique<Item>();
  gc->id = item->id;
  gc->length = item->length;
  gc->kind = StructKind::gc;
  (*structs)[idx] = std::move(gc);  // frees item
}

void gc_item(StructStore& store, Item* item, bool parent_gcd);

void gc_content(StructStore& store, Item* item) {
  if (item->content.kind != ContentKind::type) return;
  Type* type = item->content.type.get();
  for (Item* c = type->start; c != nullptr;) {
    // The next pointer must be read first, since gc_item frees c.
    Item* next = c->right;
    gc_item(store, c, true);
    c = next;
  }
  type->start = nullptr;
  for (auto& [k, last] : type->map) {
    // Older values of the key hang off the left links and are collected as well, not just the
    // mapped one.
    for (Item* c = last; c != nullptr;) {
      Item* next = c->left;
      gc_item(store, c, true);
      c = next;
    }
  }
  type->map.clear();
}

void gc_item(StructStore& store, Item* item, bool parent_gcd) {
  if (item->kind != StructKind::item) return;
  // Deleting a type deletes its children, so a live one here means the model is inconsistent.
  if (!item->deleted_) throw std::logic_error("collecting a live item");
  // Children go first, because both branches below destroy the type that holds them.
  gc_content(store, item);
  if (parent_gcd) {
    replace_with_gc(store, item);
  } else {
    // The item's own parent survives, so it stays linked among its siblings and gives up only its
    // content. The length is kept so that clocks still match.
    Content c;
    c.kind = ContentKind::deleted;
    c.deleted_len = item->length;
    item->content = std::move(c);
  }
}

bool merge_structs(Item* left, Item* right) {
  if (left->kind != right->kind) return false;
  if (left->kind == StructKind::gc) {
    // GC structs have no links or content, and the callers pass neighbours in the store, so adding
    // the lengths is enough.
    left->length += right->length;
    return true;
  }
  if (left->kind != StructKind::item) return false;
  // Items join only if right directly continues left in both clocks and list order, as with "ab"
  // at 0..1 and "c" at 2 with origin 1. merge_with must come last because it changes left as soon
  // as it succeeds.
  if (same_id(right->origin, left->last_id()) && left->right == right && same_id(left->right_origin, right->right_origin) &&
      left->id.client == right->id.client && left->id.clock + left->length == right->id.clock &&
      left->deleted_ == right->deleted_ && !left->redone && !right->redone && left->content.kind == right->content.kind &&
      left->content.merge_with(right->content)) {
    if (right->keep) left->keep = true;
    // Unlinks right without freeing it; try_merge_with_lefts erases it from the store.
    left->right = right->right;
    if (left->right) left->right->left = left;
    left->length += right->length;
    return true;
  }
  return false;
}

// Works leftwards from pos and returns how many structs were absorbed. If 3 merges into 2 and 2
// into 1, but 1 not into 0, the result is 2 and slots 2 and 3 are erased in one step.
std::size_t try_merge_with_lefts(std::vector<ItemPtr>& structs, std::size_t pos) {
  std::size_t i = pos;
  for (; i > 0; --i) {
    Item* right = structs[i].get();
    Item* left = structs[i - 1].get();
    if (left->deleted() == right->deleted() && left->kind == right->kind && merge_structs(left, right)) {
      if (right->kind == StructKind::item && right->parent_sub && right->parent) {
        // The map entry must move to left before the erase below frees right.
        auto it = right->parent->map.find(*right->parent_sub);
        if (it != right->parent->map.end() && it->second == right) it->second = left;
      }
      continue;
    }
    break;
  }
  std::size_t merged = pos - i;
  if (merged) {
    structs.erase(structs.begin() + static_cast<std::ptrdiff_t>(pos + 1 - merged),
                  structs.begin() + static_cast<std::ptrdiff_t>(pos + 1));
  }
  return merged;
}

}  // namespace

void gc_and_merge(Txn& t) {
  StructStore& store = t.doc->store;
  const DeleteSet& ds = t.delete_set;
  if (t.doc->gc) {
    for (auto& [client, dels] : ds.clients) {
      auto* structs = store.find(client);
      if (!structs) continue;
      for (std::size_t di = dels.size(); di-- > 0;) {
        const DeleteItem& d = dels[di];
        Clock end = d.clock + d.len;
        // Collecting replaces slots or content but never removes a slot, so si stays valid even
        // when a parent's children sit in the same vector.
        for (std::size_t si = find_index(*structs, d.clock); si < structs->size(); ++si) {
          Item* s = (*structs)[si].get();
          if (s->id.clock >= end) break;
          if (s->kind == StructKind::item && s->deleted_ && !s->keep) gc_item(store, s, false);
        }
      }
    }
  }
  // Merging waits until collection is finished, because neighbours may only become alike once both
  // are collected. Going from right to left keeps erasures away from the structs still to be
  // visited.
  for (auto& [client, dels] : ds.clients) {
    auto* structs = store.find(client);
    if (!structs) continue;
    for (std::size_t di = dels.size(); di-- > 0;) {
      const DeleteItem& d = dels[di];
      // Starts one struct past the range so that its right neighbour can merge into it, limited to
      // the last struct.
      std::size_t most_right = std::min(structs->size() - 1, 1 + find_index(*structs, d.clock + d.len - 1));
      for (std::ptrdiff_t si = static_cast<std::ptrdiff_t>(most_right);
           si > 0 && (*structs)[static_cast<std::size_t>(si)]->id.clock >= d.clock;) {
        // Skips the absorbed structs and the one they ended in, which has already failed against
        // its left neighbour: from 6 with 2 merged, the next is 3.
        si -= 1 + static_cast<std::ptrdiff_t>(try_merge_with_lefts(*structs, static_cast<std::size_t>(si)));
      }
    }
  }
  for (auto& [client, clock] : t.after_state) {
    Clock before = t.before(client);
    if (before == clock) continue;
    auto* structs = store.find(client);
    // The first struct added by this transaction is included, so it can merge into older ones.
    // Index 0 has no left neighbour, hence the minimum of 1.
    std::size_t first = std::max<std::size_t>(find_index(*structs, before), 1);
    for (std::size_t i = structs->size() - 1; i >= first;) {
      std::size_t m = try_merge_with_lefts(*structs, i);
      // Guards the unsigned subtraction below, which would wrap around when everything down to
      // index 0 has merged.
      if (i < 1 + m) break;
      i -= 1 + m;
    }
  }
  for (std::size_t k = t.merge_structs.size(); k-- > 0;) {
    ID id = t.merge_structs[k];
    auto* structs = store.find(id.client);
    // The recorded struct may have been absorbed by now; searching by clock then finds the struct
    // that contains it.
    std::size_t pos = find_index(*structs, id.clock);
    if (pos + 1 < structs->size()) {
      // More than one merge means the struct at pos was itself absorbed into its left neighbour,
      // so there is nothing left to try for it.
      if (try_merge_with_lefts(*structs, pos + 1) > 1) continue;
    }
    if (pos > 0) try_merge_with_lefts(*structs, pos);
  }
}

}  // namespace ydoc::detail
