// The room message set in JavaScript: the relay's codec, checked byte for byte against the
// application's. Messages are plain objects { type: 'SyncUpdate', room_code, crdt_delta, ... }.

const VARIANTS = [
  ['InitRoom', [['room_code', 'str'], ['pdf_bytes', 'bytes'], ['initial_crdt_state', 'bytes'], ['auth_token', 'opt_str'], ['client_version', 'opt_str']]],
  ['JoinRoom', [['room_code', 'str'], ['auth_token', 'opt_str'], ['client_version', 'opt_str']]],
  ['RoomState', [['pdf_bytes', 'bytes'], ['initial_crdt_state', 'bytes']]],
  ['SyncUpdate', [['room_code', 'str'], ['crdt_delta', 'bytes']]],
  ['ViewportUpdate', [['room_code', 'str'], ['user', 'str'], ['page_index', 'u64'], ['cursor_pos', 'opt_pair'], ['viewport_page', 'opt_u64'],
    ['viewport_center', 'opt_pair'], ['viewport_span', 'opt_pair'], ['client_screen_width', 'opt_f32'], ['client_screen_height', 'opt_f32']]],
  ['Error', [['text', 'str']]],
  ['UpdateRequired', [['latest_version', 'str'], ['download_url', 'str'], ['message', 'str']]],
  ['CrashReport', [['user', 'str'], ['os', 'str'], ['backtrace', 'str']]],
  ['RequestToPresent', [['room_code', 'str'], ['from_user_id', 'str'], ['from_username', 'str']]],
  ['Resync', [['room_code', 'str'], ['user', 'str'], ['state_vector', 'bytes']]],
  ['Presence', [['room_code', 'str'], ['users', 'str_list']]],
  ['ReplaceDocument', [['room_code', 'str'], ['pdf_bytes', 'bytes'], ['crdt_delta', 'bytes']]],
  null, // 12: reserved, never decodes
  ['SessionTerminated', [['reason', 'u32'], ['text', 'str']]],
  ['ReadOnlyMode', [['value', 'bool']]],
  ['HostGranted', [['value', 'bool']]],
  ['PresenterFlash', [['room_code', 'str'], ['user', 'str'], ['page_index', 'u64'], ['pos', 'pair'], ['radius_pts', 'f32']]],
]
export const VARIANT_INDEX = Object.fromEntries(VARIANTS.map((v, i) => [v ? v[0] : '#', i]).filter(([n]) => n !== '#'))

const utf8 = new TextDecoder('utf-8', { fatal: true })

class Out {
  constructor() { this.parts = [] }
  raw(b) { this.parts.push(Buffer.from(b)) }
  u8(v) { this.raw([v]) }
  u32(v) { const b = Buffer.alloc(4); b.writeUInt32LE(v); this.raw(b) }
  u64(v) { const b = Buffer.alloc(8); b.writeBigUInt64LE(BigInt(v)); this.raw(b) }
  f32(v) { const b = Buffer.alloc(4); b.writeFloatLE(v); this.raw(b) }
  bytes(v) { this.u64(v.length); this.raw(v) }
  str(v) { this.bytes(Buffer.from(v, 'utf8')) }
}

class In {
  constructor(buf) { this.b = Buffer.from(buf.buffer ? buf : Buffer.from(buf)); this.o = 0 }
  need(n) { if (this.b.length - this.o < n) throw new Error('input ended') }
  u8() { this.need(1); return this.b[this.o++] }
  u32() { this.need(4); const v = this.b.readUInt32LE(this.o); this.o += 4; return v }
  u64() { this.need(8); const v = this.b.readBigUInt64LE(this.o); this.o += 8; return v }
  f32() { this.need(4); const v = this.b.readFloatLE(this.o); this.o += 4; return v }
  len() { const n = this.u64(); if (n > BigInt(this.b.length - this.o)) throw new Error('input ended'); return Number(n) }
  bytes() { const n = this.len(); const v = new Uint8Array(this.b.subarray(this.o, this.o + n)); this.o += n; return v }
  str() { return utf8.decode(this.bytes()) }
  bool() { const v = this.u8(); if (v > 1) throw new Error('invalid bool'); return v === 1 }
  tag() { const v = this.u8(); if (v > 1) throw new Error('invalid option tag'); return v === 1 }
}

const write = (o, kind, v) => {
  switch (kind) {
    case 'str': return o.str(v)
    case 'bytes': return o.bytes(v)
    case 'u64': return o.u64(v)
    case 'u32': return o.u32(v)
    case 'f32': return o.f32(v)
    case 'bool': return o.u8(v ? 1 : 0)
    case 'pair': o.f32(v[0]); return o.f32(v[1])
    case 'str_list': o.u64(v.length); for (const s of v) o.str(s); return
    default: {
      const inner = kind.slice(4)
      if (v === undefined || v === null) return o.u8(0)
      o.u8(1)
      return write(o, inner, v)
    }
  }
}

const read = (i, kind) => {
  switch (kind) {
    case 'str': return i.str()
    case 'bytes': return i.bytes()
    case 'u64': return i.u64()
    case 'u32': return i.u32()
    case 'f32': return i.f32()
    case 'bool': return i.bool()
    case 'pair': return [i.f32(), i.f32()]
    case 'str_list': { const n = i.u64(); const out = []; for (let k = 0n; k < n; k++) out.push(i.str()); return out }
    default: return i.tag() ? read(i, kind.slice(4)) : null
  }
}

export function encode(msg) {
  const idx = VARIANT_INDEX[msg.type]
  if (idx === undefined) throw new Error('unknown message type ' + msg.type)
  const o = new Out()
  o.u32(idx)
  for (const [name, kind] of VARIANTS[idx][1]) write(o, kind, msg[name])
  return Buffer.concat(o.parts)
}

// Throws on anything the application's decoder refuses; trailing bytes are ignored.
export function decode(buf) {
  const i = new In(buf)
  const idx = i.u32()
  const v = VARIANTS[idx]
  if (!v) throw new Error('invalid variant index ' + idx)
  const msg = { type: v[0] }
  for (const [name, kind] of v[1]) msg[name] = read(i, kind)
  if (msg.type === 'SessionTerminated' && msg.reason > 3) throw new Error('invalid reason ' + msg.reason)
  return msg
}

// The sample table the application's tests build too (same values, same order).
export function samples() {
  const b = (...x) => new Uint8Array(x)
  return [
    { type: 'InitRoom', room_code: 'AB12', pdf_bytes: b(37, 80, 68, 70), initial_crdt_state: b(0, 0), auth_token: 'tok', client_version: '0.1.43' },
    { type: 'InitRoom', room_code: '', pdf_bytes: b(), initial_crdt_state: b(), auth_token: null, client_version: null },
    { type: 'JoinRoom', room_code: 'ZZ99', auth_token: null, client_version: '0.1.43' },
    { type: 'RoomState', pdf_bytes: b(1, 2, 3), initial_crdt_state: b(0, 0) },
    { type: 'SyncUpdate', room_code: 'AB12', crdt_delta: b(0, 0) },
    { type: 'ViewportUpdate', room_code: 'R', user: 'anna', page_index: 3n, cursor_pos: null, viewport_page: null, viewport_center: null, viewport_span: null, client_screen_width: null, client_screen_height: null },
    { type: 'ViewportUpdate', room_code: 'R', user: 'bé', page_index: 0n, cursor_pos: [0.25, 0.5], viewport_page: 7n, viewport_center: [0.5, 0.75], viewport_span: [1, 0.125], client_screen_width: 800, client_screen_height: 600.5 },
    { type: 'Error', text: 'Room not found' },
    { type: 'UpdateRequired', latest_version: '0.2.0', download_url: 'https://example.invalid/c', message: 'Please update' },
    { type: 'CrashReport', user: 'anna', os: 'linux', backtrace: 'panic' },
    { type: 'RequestToPresent', room_code: 'AB12', from_user_id: 'anna', from_username: 'anna' },
    { type: 'Resync', room_code: 'AB12', user: 'anna', state_vector: b(1, 5, 2) },
    { type: 'Presence', room_code: 'AB12', users: [] },
    { type: 'Presence', room_code: 'AB12', users: ['anna', 'ben'] },
    { type: 'ReplaceDocument', room_code: 'AB12', pdf_bytes: b(9), crdt_delta: b(0, 0) },
    { type: 'SessionTerminated', reason: 3, text: 'bye' },
    { type: 'SessionTerminated', reason: 1, text: '' },
    { type: 'ReadOnlyMode', value: false },
    { type: 'HostGranted', value: true },
    { type: 'PresenterFlash', room_code: 'AB12', user: 'anna', page_index: 2n, pos: [0.5, 0.25], radius_pts: 28.5 },
  ]
}
