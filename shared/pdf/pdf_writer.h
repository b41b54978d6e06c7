#pragma once
// A small PDF object-model writer: numbered objects, dictionaries with keys in insertion order,
// streams with their Length, a classic cross-reference table and a trailer with Root and Info.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/result.h"

namespace shared::pdf {

struct Null {
  bool operator==(const Null&) const = default;
};
struct Ref {
  uint32_t num = 0;
  bool operator==(const Ref&) const = default;
};
struct Name {
  std::string value;
  bool operator==(const Name&) const = default;
};
struct LiteralString {
  std::string value;
  bool operator==(const LiteralString&) const = default;
};
struct Real {
  float value = 0;
  bool operator==(const Real&) const = default;
};

struct Object;
struct DictEntry;

struct Dict {
  std::vector<DictEntry> entries;
  // Defined below, once DictEntry is complete.
  Dict();
  Dict(const Dict&);
  Dict(Dict&&) noexcept;
  Dict& operator=(const Dict&);
  Dict& operator=(Dict&&) noexcept;
  ~Dict();
  // Replaces the value of an existing key in place, else appends the key.
  Dict& set(std::string key, Object value);
  const Object* get(std::string_view key) const;
};

using Array = std::vector<Object>;

struct Object {
  std::variant<Null, bool, int64_t, Real, Name, LiteralString, Ref, Array, Dict> value;
  Object() = default;
  Object(bool b) : value(b) {}
  Object(int v) : value(int64_t{v}) {}
  Object(int64_t v) : value(v) {}
  Object(Real r) : value(r) {}
  Object(Name n) : value(std::move(n)) {}
  Object(LiteralString s) : value(std::move(s)) {}
  Object(Ref r) : value(r) {}
  Object(Array a) : value(std::move(a)) {}
  Object(Dict d) : value(std::move(d)) {}
};

struct DictEntry {
  std::string key;
  Object value;
};

inline Dict::Dict() = default;
inline Dict::Dict(const Dict&) = default;
inline Dict::Dict(Dict&&) noexcept = default;
inline Dict& Dict::operator=(const Dict&) = default;
inline Dict& Dict::operator=(Dict&&) noexcept = default;
inline Dict::~Dict() = default;

inline Object name(std::string n) { return Object(Name{std::move(n)}); }

struct Stream {
  Dict dict;  // Length is added (or replaced) when written
  std::vector<uint8_t> data;
};

// One PDF file under construction.
class Document {
 public:
  explicit Document(std::string version) : version_(std::move(version)) {}

  // Takes the next object number without giving it a value yet.
  Ref reserve() { return Ref{next_++}; }
  Ref add(Object obj);
  Ref add(Stream s);
  void set(Ref r, Object obj) { objects_[r.num] = std::move(obj); }
  void set(Ref r, Stream s) { objects_[r.num] = std::move(s); }
  void set_root(Ref r) { root_ = r; }
  void set_info(Ref r) { info_ = r; }

  // Header, objects in number order, cross-reference table, trailer.
  Result<std::vector<uint8_t>> write() const;

 private:
  std::string version_;
  uint32_t next_ = 1;
  std::map<uint32_t, std::variant<Object, Stream>> objects_;
  Ref root_{}, info_{};
};

// zlib (deflate with zlib header) at the given level.
Result<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level);

// Shortest decimal text that reads back as the same float, never in exponent form
// (NaN as "NaN", infinities as "inf" / "-inf").
std::string float_text(float v);

}  // namespace shared::pdf
