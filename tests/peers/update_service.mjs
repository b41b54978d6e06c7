// A stand-in for the update endpoints over HTTPS on 127.0.0.1. Usage:
//   node update_service.mjs KEY.pem CERT.pem
// Prints "port N" once listening. Unscripted paths answer 404. Commands on standard input, one
// JSON object a line:
//   {"cmd":"answer","path":"/x","status":200,"body":"...","file":"/abs/file","headers":{},"mode":"normal"}
//       mode "short": announces 100 bytes more than it sends, then drops the connection;
//       mode "stall": sends half the body, then nothing more (the connection stays open)
//   {"cmd":"requests"}   prints "requests <JSON array of {method,target,headers}>"
//   {"cmd":"clear"}      forgets recorded requests and scripted answers
import https from 'node:https'
import fs from 'node:fs'
import readline from 'node:readline'

const [keyFile, certFile] = process.argv.slice(2)
let scripted = new Map()
let requests = []
const stalled = new Set()

const server = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, (req, res) => {
  requests.push({ method: req.method, target: req.url, headers: req.headers })
  const a = scripted.get(req.url) || scripted.get(req.url.split('?')[0])
  if (!a) {
    res.writeHead(404, { 'content-type': 'text/plain' })
    res.end('not found')
    return
  }
  const body = a.file ? fs.readFileSync(a.file) : Buffer.from(a.body || '')
  const headers = Object.assign({ 'content-type': 'application/octet-stream' }, a.headers || {})
  const mode = a.mode || 'normal'
  if (mode === 'short') {
    headers['content-length'] = String(body.length + 100)
    res.writeHead(a.status || 200, headers)
    res.write(body, () => setTimeout(() => req.socket.destroy(), 50))
    return
  }
  if (mode === 'stall') {
    headers['content-length'] = String(body.length)
    res.writeHead(a.status || 200, headers)
    res.write(body.subarray(0, Math.floor(body.length / 2)))
    stalled.add(req.socket)
    return
  }
  headers['content-length'] = String(body.length)
  res.writeHead(a.status || 200, headers)
  res.end(body)
})

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`port ${server.address().port}\n`)
})

const rl = readline.createInterface({ input: process.stdin })
rl.on('line', (line) => {
  if (!line.trim()) return
  const c = JSON.parse(line)
  if (c.cmd === 'answer') {
    scripted.set(c.path, c)
    process.stdout.write('ok\n')
  } else if (c.cmd === 'requests') {
    process.stdout.write(`requests ${JSON.stringify(requests)}\n`)
  } else if (c.cmd === 'clear') {
    scripted = new Map()
    requests = []
    process.stdout.write('ok\n')
  }
})
rl.on('close', () => {
  for (const s of stalled) s.destroy()
  server.close()
  process.exit(0)
})
