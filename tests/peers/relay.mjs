// A test relay on 127.0.0.1 (never another address), speaking the room message set with one
// yjs document per room. Prints "port N" once listening, then one "event {...}" line per thing
// it sees. Standard input takes one JSON command a line:
//   {"cmd":"token","token":"t","name":"anna"}      names the member who says hello with that token
//   {"cmd":"readonly","name":"ben","value":true}   marks a member read-only and tells them
//   {"cmd":"send","name":"ben","hex":"0f00000001"} sends raw binary frames (refusals, garbage)
//   {"cmd":"text","name":"ben","text":"hi"}         sends a text frame
//   {"cmd":"big","name":"ben","size":N}             sends one valid message of exactly N bytes
//   {"cmd":"close","name":"ben"}                    sends a close frame
//   {"cmd":"refuse","value":true}                   refuses (HTTP 403) every new connection
//   {"cmd":"access","room":"AB12","invite_only":true,"read_only_code":false,"invitees":["ben"],
//    "read_only_invitees":["cy"]}                   the room's access, as the service records it:
//       invite-only refuses everyone but the host and the invited with Error; a read-only code
//       makes every member who was not invited as an editor read-only (ReadOnlyMode, edits dropped;
//       only the current presenter's stand-down is taken, with "stand_down":true on its event)
//   {"cmd":"msg","name":"ben","msg":{"type":"Presence",...}}  sends any message, encoded
//   {"cmd":"doc","room":"AB12"}                     prints "doc {map: {key: hex}}"
// Options: --port N (default 0), --cert FILE --key FILE (wss), --store DIR (rooms kept on disk
// after every change and read back at start, so a killed relay can be restarted).
import fs from 'node:fs'
import http from 'node:http'
import https from 'node:https'
import readline from 'node:readline'
import { WebSocketServer } from 'ws'
import * as Y from 'yjs'
import { decode, encode } from './messages.mjs'

const arg = (name) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : undefined }
const port = Number(arg('--port') ?? 0)
const cert = arg('--cert'), key = arg('--key')
const store = arg('--store')

const start = Date.now()
const event = (o) => process.stdout.write('event ' + JSON.stringify({ t: Date.now() - start, ...o }) + '\n')
const hex = (u8) => Buffer.from(u8).toString('hex')

const names = new Map() // token -> name
const readOnly = new Set() // names
const rooms = new Map() // code -> { doc, pdf, members: Set<conn>, host }
const access = new Map() // code -> { invite_only, read_only_code, invitees, read_only_invitees }
const invited = (a, name) => a.invitees.includes(name) || a.read_only_invitees.includes(name)
const refusedByAccess = (code, room, name) => {
  const a = access.get(code)
  return !!(a && room && a.invite_only && name !== room.host && !invited(a, name))
}
// Read-only by the relay's own switch, by a read-only invitation, or as a code joiner of a room
// whose code gives only viewing.
const readOnlyIn = (code, name) => {
  if (readOnly.has(name)) return true
  const a = access.get(code), room = rooms.get(code)
  if (!a || !room || name === room.host) return false
  return a.read_only_invitees.includes(name) || (a.read_only_code && !a.invitees.includes(name))
}
// Everything a read-only member may change: the current presenter clearing its own
// "active_presenter_id" (standing down). Tried on a copy of the room: one new entry, under that
// key, holding the empty text; no other content changed; nothing left waiting for missing parts.
const plainMap = (doc, name) => {
  const out = {}
  for (const [k, v] of doc.getMap(name).entries()) out[k] = v instanceof Uint8Array ? `bin:${hex(v)}` : JSON.stringify(v)
  return out
}
const sameMaps = (a, b) => {
  const ka = Object.keys(a).sort(), kb = Object.keys(b).sort()
  return ka.length === kb.length && ka.every((k, i) => k === kb[i] && a[k] === b[k])
}
const isStandDown = (room, name, delta) => {
  if (name == null || room.doc.getMap('room_metadata').get('active_presenter_id') !== name) return false
  const trial = new Y.Doc({ gc: false })
  Y.applyUpdate(trial, Y.encodeStateAsUpdate(room.doc))
  const before = Y.decodeStateVector(Y.encodeStateVector(trial))
  try { Y.applyUpdate(trial, delta) } catch { return false }
  if (trial.store.pendingStructs || trial.store.pendingDs) return false
  const added = []
  for (const [client, clock] of Y.decodeStateVector(Y.encodeStateVector(trial)))
    for (let k = before.get(client) ?? 0; k < clock && added.length < 2; k++) added.push(Y.createID(client, k))
  if (added.length !== 1) return false
  const meta = trial.getMap('room_metadata')
  const item = Y.getItem(trial.store, added[0])
  if (!(item instanceof Y.Item) || item.deleted || item.parent !== meta || item.parentSub !== 'active_presenter_id') return false
  if (meta.get('active_presenter_id') !== '') return false
  for (const n of new Set([...room.doc.share.keys(), ...trial.share.keys()])) {
    const a = plainMap(room.doc, n), b = plainMap(trial, n)
    if (n === 'room_metadata') { delete a.active_presenter_id; delete b.active_presenter_id }
    if (!sameMaps(a, b)) return false
  }
  return true
}
const conns = new Set()
let refuse = false
// Whole files only: the relay may be killed mid-write, and its restart reads them back.
const writeWhole = (path, bytes) => {
  fs.writeFileSync(`${path}.tmp`, bytes)
  fs.renameSync(`${path}.tmp`, path)
}
// A room's files are named by its code; a code whose name the file system cannot hold is refused.
const storeName = (code) => `${encodeURIComponent(code)}.doc.tmp`
const maxStoreName = 255
const keep = (code, room) => {
  if (!store) return
  writeWhole(`${store}/${encodeURIComponent(code)}.doc`, Y.encodeStateAsUpdate(room.doc))
  writeWhole(`${store}/${encodeURIComponent(code)}.pdf`, room.pdf)
}
if (store) {
  for (const f of fs.readdirSync(store)) {
    if (!f.endsWith('.doc')) continue
    const code = decodeURIComponent(f.slice(0, -4))
    const room = { doc: new Y.Doc(), pdf: new Uint8Array(0), members: new Set() }
    Y.applyUpdate(room.doc, fs.readFileSync(`${store}/${f}`))
    try { room.pdf = new Uint8Array(fs.readFileSync(`${store}/${encodeURIComponent(code)}.pdf`)) } catch {}
    rooms.set(code, room)
  }
}
let nextId = 1

const server = cert ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }) : http.createServer()
const wss = new WebSocketServer({ noServer: true, maxPayload: 512 * 1024 * 1024, perMessageDeflate: false })

server.on('upgrade', (req, socket, head) => {
  event({ kind: 'attempt', target: req.url, agent: req.headers['user-agent'] ?? null, protocol: req.headers['sec-websocket-protocol'] ?? null })
  if (refuse) {
    socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
    return
  }
  wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req))
})

const send = (c, msg) => { if (c.ws.readyState === 1) c.ws.send(encode(msg)) }
const presence = (room, code) => {
  const users = [...room.members].map((m) => m.name)
  for (const m of room.members) send(m, { type: 'Presence', room_code: code, users })
}
const others = (c) => (c.room ? [...rooms.get(c.room).members].filter((m) => m !== c) : [])

wss.on('connection', (ws, req) => {
  const c = { id: nextId++, ws, name: null, room: null, hello: null }
  conns.add(c)
  event({ kind: 'connection', conn: c.id, target: req.url })
  ws.on('ping', () => event({ kind: 'ping', conn: c.id, name: c.name }))
  ws.on('message', (data, isBinary) => {
    if (!isBinary) { event({ kind: 'text', conn: c.id }); return }
    let msg
    try { msg = decode(data) } catch { event({ kind: 'garbage', conn: c.id }); return }
    const base = { kind: 'recv', conn: c.id, name: c.name, type: msg.type, room: msg.room_code ?? null }
    if (!c.hello) {
      c.hello = msg.type
      if (msg.type === 'InitRoom' || msg.type === 'JoinRoom') {
        c.name = msg.auth_token != null ? (names.get(msg.auth_token) ?? msg.auth_token) : `guest${c.id}`
        base.name = c.name
        base.token = msg.auth_token
        base.version = msg.client_version
        if (Buffer.byteLength(storeName(msg.room_code)) > maxStoreName) {
          event({ ...base, refused: 'code too long' })
          send(c, { type: 'Error', text: 'Room code too long' })
          return
        }
        let room = rooms.get(msg.room_code)
        if (msg.type === 'JoinRoom' && !room) {
          event({ ...base, refused: 'unknown room' })
          send(c, { type: 'Error', text: 'Room not found' })
          return
        }
        // InitRoom makes a room only once. For a room already held it is a join (every reconnect
        // sends its hello again): its PDF is never taken, its state only from a member who may edit.
        const joins = msg.type === 'JoinRoom' || room !== undefined
        if (refusedByAccess(msg.room_code, room, c.name)) {
          event({ ...base, refused: 'not invited' })
          send(c, { type: 'Error', text: 'You are not invited to this room' })
          return
        }
        if (!room) {
          room = { doc: new Y.Doc(), pdf: msg.pdf_bytes, members: new Set(), host: c.name }
          rooms.set(msg.room_code, room)
        }
        if (msg.type === 'InitRoom' && !(joins && readOnlyIn(msg.room_code, c.name))) {
          try { Y.applyUpdate(room.doc, msg.initial_crdt_state) } catch { base.invalid = true }
          keep(msg.room_code, room)
        } else if (msg.type === 'InitRoom') {
          base.dropped = true
        }
        c.room = msg.room_code
        room.members.add(c)
        event(base)
        if (joins) send(c, { type: 'RoomState', pdf_bytes: room.pdf, initial_crdt_state: Y.encodeStateAsUpdate(room.doc) })
        if (readOnlyIn(msg.room_code, c.name)) send(c, { type: 'ReadOnlyMode', value: true })
        presence(room, msg.room_code)
      } else {
        if (msg.type === 'CrashReport') base.backtrace = msg.backtrace
        event(base)
      }
      return
    }
    const room = c.room ? rooms.get(c.room) : null
    if (msg.type === 'SyncUpdate' || msg.type === 'ReplaceDocument') {
      base.bytes = msg.crdt_delta.length
      if (!room) { event({ ...base, dropped: true }); return }
      if (readOnlyIn(c.room, c.name)) {
        let standDown = false
        try { standDown = msg.type === 'SyncUpdate' && isStandDown(room, c.name, msg.crdt_delta) } catch {}
        if (!standDown) { event({ ...base, dropped: true }); return }
        base.stand_down = true
      }
      try { Y.applyUpdate(room.doc, msg.crdt_delta) } catch { base.invalid = true }
      if (msg.type === 'ReplaceDocument') room.pdf = msg.pdf_bytes
      keep(c.room, room)
      event(base)
      if (msg.type === 'SyncUpdate') {
        for (const m of others(c)) if (m.ws.readyState === 1) m.ws.send(data)
      } else {
        room.pdf = msg.pdf_bytes
        for (const m of others(c)) send(m, { type: 'RoomState', pdf_bytes: room.pdf, initial_crdt_state: Y.encodeStateAsUpdate(room.doc) })
      }
      return
    }
    if (msg.type === 'Resync') {
      event(base)
      if (!room) return
      let diff
      try { diff = Y.encodeStateAsUpdate(room.doc, msg.state_vector) } catch { diff = Y.encodeStateAsUpdate(room.doc) }
      send(c, { type: 'SyncUpdate', room_code: c.room, crdt_delta: diff })
      return
    }
    event(base)
    if (!room) return
    if (msg.type === 'ViewportUpdate' || msg.type === 'PresenterFlash') msg.user = c.name
    if (msg.type === 'RequestToPresent') { msg.from_user_id = c.name; msg.from_username = c.name }
    if (['ViewportUpdate', 'PresenterFlash', 'RequestToPresent'].includes(msg.type)) for (const m of others(c)) send(m, msg)
  })
  ws.on('close', () => {
    conns.delete(c)
    event({ kind: 'closed', conn: c.id, name: c.name })
    const room = c.room ? rooms.get(c.room) : null
    if (room) { room.members.delete(c); presence(room, c.room) }
  })
})

const byName = (name) => [...conns].filter((c) => c.name === name)

server.listen(port, '127.0.0.1', () => process.stdout.write(`port ${server.address().port}\n`))

const rl = readline.createInterface({ input: process.stdin })
rl.on('line', (line) => {
  if (!line.trim()) return
  const c = JSON.parse(line)
  switch (c.cmd) {
    case 'token': names.set(c.token, c.name); break
    case 'readonly':
      if (c.value) readOnly.add(c.name); else readOnly.delete(c.name)
      for (const m of byName(c.name)) send(m, { type: 'ReadOnlyMode', value: !!c.value })
      break
    case 'send': for (const m of byName(c.name)) m.ws.send(Buffer.from(c.hex, 'hex')); break
    case 'text': for (const m of byName(c.name)) m.ws.send(c.text); break
    case 'big': {
      // SyncUpdate with an empty room code: 20 bytes of header, the rest update bytes.
      const b = Buffer.alloc(c.size)
      b.writeUInt32LE(3, 0)
      b.writeBigUInt64LE(0n, 4)
      b.writeBigUInt64LE(BigInt(c.size - 20), 12)
      for (const m of byName(c.name)) m.ws.send(b)
      break
    }
    case 'close': for (const m of byName(c.name)) m.ws.close(1000); break
    case 'refuse': refuse = !!c.value; break
    case 'access': {
      const a = { invite_only: !!c.invite_only, read_only_code: !!c.read_only_code,
        invitees: c.invitees ?? [], read_only_invitees: c.read_only_invitees ?? [] }
      access.set(c.room, a)
      // Members already in the room are held to it at once.
      const room = rooms.get(c.room)
      if (room) for (const m of room.members) send(m, { type: 'ReadOnlyMode', value: readOnlyIn(c.room, m.name) })
      break
    }
    case 'msg': for (const m of byName(c.name)) send(m, c.msg); break
    case 'doc': {
      const room = rooms.get(c.room)
      const out = {}
      if (room) for (const name of [...room.doc.share.keys()]) {
        const m = room.doc.getMap(name)
        const entries = {}
        for (const [k, v] of m.entries()) entries[k] = v instanceof Uint8Array ? hex(v) : JSON.stringify(v)
        out[name] = entries
      }
      process.stdout.write('doc ' + JSON.stringify(out) + '\n')
      break
    }
  }
})
rl.on('close', () => process.exit(0))
