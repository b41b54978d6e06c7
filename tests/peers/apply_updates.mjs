// Applies v1 updates (one hex line each, from the file named as the argument) to a fresh yjs
// document and prints each entry of the root map named as the second argument: "KEY HEX", sorted.
import { readFileSync } from 'node:fs'
const Y = await import('yjs')

const [file, mapName] = process.argv.slice(2)
const doc = new Y.Doc()
for (const line of readFileSync(file, 'utf8').split('\n')) {
  if (line.trim() !== '') Y.applyUpdate(doc, new Uint8Array(Buffer.from(line.trim(), 'hex')))
}
const map = doc.getMap(mapName)
for (const key of [...map.keys()].sort()) {
  const v = map.get(key)
  console.log(key, v instanceof Uint8Array ? Buffer.from(v).toString('hex') : JSON.stringify(v))
}
