// A room member made of yjs alone: joins a room on the test relay, keeps one yjs document in step
// with it and edits it on command. Prints "ready" once the room state has arrived and
// "doc {map: {key: hex}}" when asked. Standard input takes one JSON command a line:
//   {"cmd":"set","map":"strokes_map","key":"k","hex":"0a0b"}   one local edit, sent as a SyncUpdate
//   {"cmd":"dump"}
//   {"cmd":"msg","msg":{"type":"PresenterFlash",...}}   sends any message (u64 fields as numbers)
// Arguments: URL ROOM TOKEN.
import readline from 'node:readline'
import WebSocket from 'ws'
import * as Y from 'yjs'
import { decode, encode } from './messages.mjs'

const [url, room, token] = process.argv.slice(2)
const doc = new Y.Doc()
doc.clientID = 4242
const hex = (u8) => Buffer.from(u8).toString('hex')
const ws = new WebSocket(url, { perMessageDeflate: false })
ws.binaryType = 'nodebuffer'

ws.on('open', () => ws.send(encode({ type: 'JoinRoom', room_code: room, auth_token: token, client_version: '0.1.43' })))
ws.on('message', (data, isBinary) => {
  if (!isBinary) return
  let msg
  try { msg = decode(data) } catch { return }
  if (msg.type === 'RoomState') {
    Y.applyUpdate(doc, msg.initial_crdt_state, 'remote')
    process.stdout.write('ready\n')
  } else if (msg.type === 'SyncUpdate') {
    Y.applyUpdate(doc, msg.crdt_delta, 'remote')
  }
})
doc.on('update', (update, origin) => {
  if (origin !== 'remote' && ws.readyState === 1) ws.send(encode({ type: 'SyncUpdate', room_code: room, crdt_delta: update }))
})

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (!line.trim()) return
  const c = JSON.parse(line)
  if (c.cmd === 'set') doc.getMap(c.map).set(c.key, new Uint8Array(Buffer.from(c.hex, 'hex')))
  if (c.cmd === 'msg') {
    const m = { ...c.msg }
    for (const k of ['page_index', 'viewport_page']) if (typeof m[k] === 'number') m[k] = BigInt(m[k])
    if (ws.readyState === 1) ws.send(encode(m))
  }
  if (c.cmd === 'dump') {
    const out = {}
    for (const name of [...doc.share.keys()]) {
      const entries = {}
      for (const [k, v] of doc.getMap(name).entries()) entries[k] = v instanceof Uint8Array ? hex(v) : JSON.stringify(v)
      out[name] = entries
    }
    process.stdout.write('doc ' + JSON.stringify(out) + '\n')
  }
}).on('close', () => process.exit(0))
