// The workloads of ydoc_bench.cpp on yjs.  Usage: node ydoc_bench.mjs <a|b|c|d> [iterations]
// Prints one JSON line: milliseconds per iteration (median of five runs) and peak RSS in kB.
// With YDOC_BENCH_DUMP=<dir> writes the resulting document to <dir>/js_<workload>.bin.
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
const Y = await import(path.join(root, 'tests/peers/node_modules/yjs/dist/yjs.mjs'))

const maps = ['strokes_map', 'texts_map', 'barres_map', 'comments_map', 'audios_map', 'vemu_stamps_map', 'lh_stamps_map',
  'string_stamps_map', 'ligados_map', 'accidental_stamps_map', 'voice_highlights_map', 'fretboard_diagrams_map',
  'notation_stamps_map', 'metric_rulers_map', 'violin_stamps_map', 'violin_guides_map', 'violin_fingerboards_map',
  'violin_harmonics_map', 'piano_stamps_map', 'piano_guides_map', 'piano_marks_map', 'piano_keyboards_map']
const SETS = 10000

const value = (i) => {
  const b = new Uint8Array(48)
  let x = (Math.imul(i, 2654435761) + 12345) >>> 0
  for (let k = 0; k < 48; k++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0
    b[k] = x >>> 24
  }
  return b
}
const key = (i) => 'mark-' + i

const newDoc = (id) => {
  const d = new Y.Doc()
  d.clientID = id
  return d
}

const workloadA = () => {
  const doc = newDoc(1)
  const ms = maps.map((n) => doc.getMap(n))
  doc.transact(() => {
    for (let i = 0; i < SETS; i++) ms[i % 22].set(key(i), value(i))
  })
  return Y.encodeStateAsUpdate(doc)
}

const updateA = workloadA()
const workloads = {
  a: () => ({ out: workloadA() }),
  b: () => {
    const doc = newDoc(1)
    const ms = maps.map((n) => doc.getMap(n))
    for (let i = 0; i < SETS; i++) {
      const id = i % 1000
      doc.transact(() => ms[id % 22].set(key(id), value(i)))
    }
    return { out: Y.encodeStateAsUpdate(doc, new Uint8Array([0])) }
  },
  c: () => {
    const doc = newDoc(2)
    Y.applyUpdate(doc, updateA)
    return { late: () => Y.encodeStateAsUpdate(doc) }
  },
  d: () => {
    const doc = newDoc(1)
    const ms = maps.map((n) => doc.getMap(n))
    const um = new Y.UndoManager(ms[0])
    for (let m = 1; m < 22; m++) if (m !== 4) um.addToScope(ms[m])
    for (let i = 0; i < 100; i++) {
      um.stopCapturing()
      doc.transact(() => ms[(i % 22 === 4) ? 0 : i % 22].set(key(i % 50), value(i)))
      um.stopCapturing()
    }
    const t0 = performance.now()
    for (let c = 0; c < 1000; c++) {
      um.undo()
      um.redo()
    }
    return { elapsed: performance.now() - t0, late: () => Y.encodeStateAsUpdate(doc) }
  }
}

const which = process.argv[2]
const iterations = Number(process.argv[3] ?? 10)
const f = workloads[which]
if (!f) { console.error('workload a|b|c|d'); process.exit(2) }
for (let i = 0; i < 5; i++) f() // warm-up
// Five runs of `iterations` each; the median run's mean is reported (the machine may be shared).
const means = []
let last
for (let run = 0; run < 5; run++) {
  let total = 0
  for (let i = 0; i < iterations; i++) {
    const t0 = performance.now()
    const r = f()
    const t = performance.now() - t0
    total += r.elapsed ?? t
    last = r
  }
  means.push(total / iterations)
}
means.sort((x, y) => x - y)
const out = last.out ?? last.late()
if (process.env.YDOC_BENCH_DUMP) fs.writeFileSync(path.join(process.env.YDOC_BENCH_DUMP, `js_${which}.bin`), out)
console.log(JSON.stringify({ workload: which, ms: means[2], peak_rss_kb: process.resourceUsage().maxRSS }))
