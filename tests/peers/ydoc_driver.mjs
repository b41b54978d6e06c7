// Conformance driver over yjs: reads the command language of docs/ydoc-driver.md
// from stdin, one command per line, and answers each with one line.
import readline from 'node:readline'

let now = 1000000
Date.now = () => now // the undo manager reads its clock through Date.now
const Y = await import('yjs')

const peers = new Map()
const snaps = new Map()
let current = null

const hex = (u8) => Buffer.from(u8).toString('hex')
const unhex = (s) => (s === '-' || s === undefined ? new Uint8Array(0) : new Uint8Array(Buffer.from(s, 'hex')))

const anyJson = (v) => {
  if (v === null || v === undefined) return 'null'
  if (typeof v === 'number') return Number.isFinite(v) ? JSON.stringify(v) : 'null'
  if (typeof v === 'bigint') return String(v)
  if (typeof v === 'string' || typeof v === 'boolean') return JSON.stringify(v)
  if (v instanceof Uint8Array) return `{"bin":"${hex(v)}"}`
  if (Array.isArray(v)) return '[' + v.map(anyJson).join(',') + ']'
  const parts = []
  for (const k of Object.keys(v)) {
    if (v[k] === undefined) continue
    parts.push(JSON.stringify(k) + ':' + anyJson(v[k]))
  }
  return '{' + parts.join(',') + '}'
}

const typeRef = (t) => {
  if (t instanceof Y.XmlHook) return 5
  if (t instanceof Y.XmlText) return 6
  if (t instanceof Y.XmlElement) return 3
  if (t instanceof Y.XmlFragment) return 4
  if (t instanceof Y.Text) return 2
  if (t instanceof Y.Array) return 0
  if (t instanceof Y.Map) return 1
  return -1
}

const itemValueJson = (item) => {
  const c = item.content
  switch (c.constructor) {
    case Y.ContentBinary: return `{"bin":"${hex(c.content)}"}`
    case Y.ContentAny: return anyJson(c.arr[c.arr.length - 1])
    case Y.ContentJSON: return anyJson(c.arr[c.arr.length - 1])
    case Y.ContentString: return JSON.stringify(c.str.slice(-1))
    case Y.ContentEmbed: return `{"embed":${JSON.stringify(c.embed)}}`
    case Y.ContentFormat: return `{"format":[${JSON.stringify(c.key)},${JSON.stringify(c.value)}]}`
    case Y.ContentDoc: return `{"doc":${JSON.stringify(c.doc.guid)}}`
    case Y.ContentType: return typeJson(c.type)
    default: return 'null'
  }
}

const mapJson = (t) => {
  const keys = [...t._map.keys()].filter((k) => !t._map.get(k).deleted).sort((a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b))))
  return '{' + keys.map((k) => JSON.stringify(k) + ':' + itemValueJson(t._map.get(k))).join(',') + '}'
}

const typeJson = (t) => {
  const ref = typeRef(t)
  let out = `{"type":${ref}`
  if (ref === 3) out += `,"name":${JSON.stringify(t.nodeName)}`
  if (ref === 5) out += `,"name":${JSON.stringify(t.hookName)}`
  out += ',"map":' + mapJson(t) + ',"list":['
  const parts = []
  let run = null
  for (let i = t._start; i !== null; i = i.right) {
    if (i.deleted) continue
    const c = i.content
    if (c.constructor === Y.ContentString) {
      run = (run ?? '') + c.str
      continue
    }
    if (run !== null) { parts.push(JSON.stringify(run)); run = null }
    if (c.constructor === Y.ContentAny || c.constructor === Y.ContentJSON) {
      for (const v of c.arr) parts.push(anyJson(v))
    } else {
      parts.push(itemValueJson(i))
    }
  }
  if (run !== null) parts.push(JSON.stringify(run))
  return out + parts.join(',') + ']}'
}

const cur = () => {
  const p = peers.get(current)
  if (!p) throw new Error('no current doc')
  return p
}

const run = (line) => {
  const words = line.trim().split(/\s+/)
  const cmd = words[0]
  if (!cmd || cmd.startsWith('#')) return ''
  if (cmd === 'doc') {
    const doc = new Y.Doc({ gc: words[3] !== 'nogc' })
    doc.clientID = Number(words[2])
    peers.set(words[1], { doc, um: null, ops: null, origin: null })
    current = words[1]
    return 'ok'
  }
  if (cmd === 'use') { current = words[1]; cur(); return 'ok' }
  const p = cur()
  const doc = p.doc
  if (cmd === 'begin') { p.ops = []; p.origin = words[1] ?? null; return 'ok' }
  if (cmd === 'commit') {
    const ops = p.ops
    p.ops = null
    doc.transact(() => ops.forEach((f) => f()), p.origin)
    return 'ok'
  }
  if (cmd === 'set' || cmd === 'del') {
    const map = doc.getMap(words[1])
    const key = words[2]
    let f
    if (cmd === 'del') {
      f = () => map.delete(key)
    } else {
      const kind = words[3]
      const rest = line.trim().split(/\s+/).slice(4).join(' ')
      const raw = line.slice(line.indexOf(kind, line.indexOf(key) + key.length) + kind.length).trim()
      if (kind === 'bytes') { const v = unhex(rest); f = () => map.set(key, v) } else if (kind === 'text') { const v = JSON.parse(raw); f = () => map.set(key, v) } else throw new Error('unknown value kind')
    }
    if (p.ops) p.ops.push(f); else f()
    return 'ok'
  }
  if (p.ops) throw new Error('command not allowed inside begin/commit')
  switch (cmd) {
    case 'sv': return hex(Y.encodeStateVector(doc))
    case 'update': return hex(Y.encodeStateAsUpdate(doc, words[1] && words[1] !== '-' ? unhex(words[1]) : undefined))
    case 'apply':
      try { Y.applyUpdate(doc, unhex(words[1])); return 'ok' } catch (e) { return 'error' }
    case 'snap': snaps.set(words[1], Y.encodeStateVector(doc)); return 'ok'
    case 'send': {
      const to = peers.get(words[1])
      if (!to) throw new Error('no such doc')
      const since = words[2] ? snaps.get(words[2]) : Y.encodeStateVector(to.doc)
      try { Y.applyUpdate(to.doc, Y.encodeStateAsUpdate(doc, since)); return 'ok' } catch (e) { return 'error' }
    }
    case 'js': {
      // yjs-only: runs JS with doc and Y in scope (to build content the C++ side never writes)
      const f = new Function('doc', 'Y', line.trim().slice(3))
      const r = f(doc, Y)
      return r === undefined ? 'ok' : String(r)
    }
    case 'um': {
      p.um = new Y.UndoManager(doc.getMap(words[1]))
      for (const m of words.slice(2)) p.um.addToScope(doc.getMap(m))
      return 'ok'
    }
    case 'undo': return p.um.undo() != null ? 'true' : 'false'
    case 'redo': return p.um.redo() != null ? 'true' : 'false'
    case 'stop': p.um.stopCapturing(); return 'ok'
    case 'clear': p.um.clear(); return 'ok'
    case 'tick': now += Number(words[1]); return 'ok'
    case 'dump': {
      const t = doc.share.get(words[1])
      return t ? mapJson(t) : '{}'
    }
    case 'roots': return [...doc.share.keys()].sort().join(' ')
    default: return 'error unknown command'
  }
}

const rl = readline.createInterface({ input: process.stdin, terminal: false })
for await (const line of rl) {
  let out
  try { out = run(line) } catch (e) { out = 'error ' + e.message }
  process.stdout.write(out + '\n')
}
