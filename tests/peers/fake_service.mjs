// A stand-in for the account and room service, on 127.0.0.1 only. Prints "port N" once
// listening. Every endpoint has a default answer; tests replace answers and read back the raw
// requests over standard input, one JSON command a line:
//   {"cmd":"answer","method":"POST","path":"/api/auth/email/login","status":401,"body":"...","delay_ms":0}
//       (path matches the raw request target, or the target without its query; with
//        "body_contains" the answer is only for requests whose body holds that text)
//   {"cmd":"requests"}   prints "requests <JSON array of {method,target,authorization,body}>"
//   {"cmd":"clear"}      forgets recorded requests and scripted answers
//   {"cmd":"stream","status":200}  how "/api/invitations/stream" answers from now on (200 stays open)
//   {"cmd":"push","chunk":"data: {}\n\n"}  writes to every open stream
//   {"cmd":"end_streams"}  ends every open stream
//   {"cmd":"desktop","mode":"redirect"}   how /api/auth/desktop/start answers: "redirect" (302 to
//       the loopback callback with a code), "wrong_state_first" or "wrong_host_first" (the
//       service first calls the callback wrongly itself), "no_redirect", "stall" (never answers)
// /api/auth/desktop/exchange accepts a code only with the verifier whose S256 challenge it saw.
import crypto from 'node:crypto'
import http from 'node:http'
import readline from 'node:readline'

const json = (o) => JSON.stringify(o)
const me = (token) => json({ authenticated: true, token, email: 'anna@example.invalid', username: 'anna', display_name: 'Anna' })

const defaults = {
  'GET /api/auth/providers': () => [200, json({ email: true, google: true, apple_web: false })],
  'GET /api/user/me': (req) => [200, me((req.headers.authorization || '').replace(/^Bearer /, ''))],
  'POST /api/auth/email/login': () => [200, json({ session_id: 'sess-login' })],
  'POST /api/auth/email/signup': () => [200, json({ verification_required: true })],
  'POST /api/auth/email/verify': () => [200, json({ session_id: 'sess-verify' })],
  'POST /api/auth/email/resend': () => [200, '{}'],
  'POST /api/auth/email/forgot-password': () => [200, '{}'],
  'POST /api/auth/email/reset-password/code': () => [200, json({ session_id: 'sess-reset' })],
  'DELETE /api/account': () => [200, '{}'],
  'GET /api/auth/dev': () => [200, json({ token: 'dev-token', email: 'dev@example.invalid', username: 'dev' })],
  'GET /api/rooms/recent': () => [200, json({ rooms: [] })],
  'POST /api/rooms/recent': () => [200, json({ rooms: [] })],
  'POST /api/rooms/recent/sync': () => [200, json({ rooms: [] })],
  'GET /api/invitations': () => [200, json({ invitations: [] })],
}
const patterns = [
  [/^POST \/api\/rooms\/recent\/[^/]*\/(archive|unarchive)$/, () => [200, json({ rooms: [] })]],
  [/^DELETE \/api\/rooms\/[^/]*$/, () => [200, json({ rooms: [] })]],
  [/^POST \/api\/invitations\/-?\d+\/accept$/, () => [200, json({ room_code: 'AB12' })]],
  [/^POST \/api\/invitations\/-?\d+\/(decline|revoke)$/, () => [200, '{}']],
  [/^POST \/api\/rooms\/[^/]*\/invite$/, () => [200, '{}']],
  [/^GET \/api\/rooms\/[^/]*\/invitations$/, () => [200, json({ invitations: [] })]],
  [/^POST \/api\/rooms\/[^/]*\/access$/, () => [200, '{}']],
]

let scripted = new Map()
let byBody = []
let recorded = []
let streamStatus = 200
let streams = []
let desktopMode = 'redirect'
const challenges = new Map() // code -> challenge
let codes = 0

const callLoopback = (port, path, host) =>
  new Promise((resolve) => {
    const r = http.request({ host: '127.0.0.1', port, path, headers: { Host: host } }, (res) => {
      res.resume()
      res.on('end', resolve)
    })
    r.on('error', resolve)
    r.end()
  })

const desktopStart = async (req, res) => {
  const q = new URL(req.url, 'http://x').searchParams
  const port = Number(q.get('port'))
  const ok = ['google', 'apple'].includes(q.get('provider')) && Number.isInteger(port) && port > 0 && port < 65536 &&
    /^[A-Za-z0-9_-]{43}$/.test(q.get('challenge') ?? '') && /^[A-Za-z0-9._~-]{32}$/.test(q.get('state') ?? '') &&
    !q.has('challenge_method')
  if (!ok) return res.writeHead(400).end('bad start')
  if (desktopMode === 'stall') return
  if (desktopMode === 'no_redirect') return res.writeHead(200).end('pick a provider')
  const code = `code-${++codes}`
  challenges.set(code, q.get('challenge'))
  const state = encodeURIComponent(q.get('state'))
  if (desktopMode === 'wrong_state_first') await callLoopback(port, `/callback?code=${code}&state=wrong`, `127.0.0.1:${port}`)
  if (desktopMode === 'wrong_host_first') await callLoopback(port, `/callback?code=${code}&state=${state}`, `evil.invalid:${port}`)
  res.writeHead(302, { Location: `http://127.0.0.1:${port}/callback?code=${code}&state=${state}` }).end()
}

const desktopExchange = (body) => {
  let b
  try { b = JSON.parse(body) } catch { return [400, ''] }
  const challenge = challenges.get(b.code)
  if (typeof b.verifier !== 'string' || !challenge) return [400, '']
  if (crypto.createHash('sha256').update(b.verifier).digest('base64url') !== challenge) return [400, '']
  challenges.delete(b.code)
  return [200, json({ token: `desk-${b.code}`, email: 'anna@example.invalid', username: 'anna' })]
}

const server = http.createServer((req, res) => {
  const chunks = []
  req.on('data', (c) => chunks.push(c))
  req.on('end', () => {
    const body = Buffer.concat(chunks).toString('utf8')
    recorded.push({ method: req.method, target: req.url, authorization: req.headers.authorization ?? null, body })
    const noQuery = req.url.split('?')[0]
    if (req.method === 'GET' && noQuery === '/api/invitations/stream') {
      if (streamStatus !== 200) {
        res.writeHead(streamStatus, { 'Content-Type': 'text/plain' })
        res.end('')
        return
      }
      res.writeHead(200, { 'Content-Type': 'text/event-stream' })
      res.flushHeaders()
      streams.push(res)
      res.on('close', () => { streams = streams.filter((r) => r !== res) })
      return
    }
    if (!scripted.has(`${req.method} ${noQuery}`)) {
      if (req.method === 'GET' && noQuery === '/api/auth/desktop/start') return void desktopStart(req, res)
      if (req.method === 'POST' && noQuery === '/api/auth/desktop/exchange') {
        const [st, tx] = desktopExchange(body)
        return void res.writeHead(st, { 'Content-Type': 'application/json' }).end(tx)
      }
    }
    const s = byBody.find((c) => [req.url, noQuery].includes(c.path) && c.method === req.method && body.includes(c.body_contains)) ??
      scripted.get(`${req.method} ${req.url}`) ?? scripted.get(`${req.method} ${noQuery}`)
    let status, text, delay = 0
    if (s) {
      [status, text, delay] = [s.status, s.body, s.delay_ms ?? 0]
    } else {
      const key = `${req.method} ${noQuery}`
      const d = defaults[key] ?? patterns.find(([re]) => re.test(key))?.[1]
      ;[status, text] = d ? d(req) : [404, '']
    }
    setTimeout(() => {
      res.writeHead(status, { 'Content-Type': 'application/json' })
      res.end(text)
    }, delay)
  })
})

server.listen(0, '127.0.0.1', () => process.stdout.write(`port ${server.address().port}\n`))

const rl = readline.createInterface({ input: process.stdin })
rl.on('line', (line) => {
  if (!line.trim()) return
  const c = JSON.parse(line)
  if (c.cmd === 'answer' && c.body_contains !== undefined) byBody.push(c)
  else if (c.cmd === 'answer') scripted.set(`${c.method} ${c.path}`, c)
  else if (c.cmd === 'requests') process.stdout.write('requests ' + json(recorded) + '\n')
  else if (c.cmd === 'stream') streamStatus = c.status
  else if (c.cmd === 'push') for (const r of streams) r.write(c.chunk)
  else if (c.cmd === 'end_streams') { for (const r of streams) r.end(); streams = [] }
  else if (c.cmd === 'clear') { scripted = new Map(); byBody = []; recorded = []; desktopMode = 'redirect' }
  else if (c.cmd === 'desktop') desktopMode = c.mode
})
rl.on('close', () => process.exit(0))
