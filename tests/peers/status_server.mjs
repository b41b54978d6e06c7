// A room-status server on 127.0.0.1 only: POST /status with {"room_codes": [...]} answers
// {"statuses": {code: [member names]}} for the codes asked, from a table the test sets. Prints
// "port N" once listening. Commands over standard input, one JSON object a line:
//   {"cmd":"members","rooms":{"AB12":["ana","bea"]}}   the member table
//   {"cmd":"answer","status":500,"body":"...","delay_ms":0}   a raw answer for every later request
//                                                        (delay_ms alone delays the table's answer)
//   {"cmd":"requests"}   prints "requests <JSON array of {method,target,platform,version,body}>"
import http from 'node:http'
import readline from 'node:readline'

let members = {}
let scripted = null
const recorded = []

const server = http.createServer((req, res) => {
  const chunks = []
  req.on('data', (c) => chunks.push(c))
  req.on('end', () => {
    const body = Buffer.concat(chunks).toString('utf8')
    recorded.push({
      method: req.method,
      target: req.url,
      platform: req.headers['x-vemu-platform'] ?? null,
      version: req.headers['x-vemu-version'] ?? null,
      body,
    })
    let status = 404
    let text = ''
    if (scripted && scripted.body !== undefined) {
      status = scripted.status ?? 200
      text = scripted.body
    } else if (req.method === 'POST' && req.url === '/status') {
      let codes = []
      try {
        codes = JSON.parse(body).room_codes ?? []
      } catch {}
      const statuses = {}
      for (const code of codes) statuses[code] = members[code] ?? []
      status = 200
      text = JSON.stringify({ statuses })
    }
    setTimeout(() => {
      res.writeHead(status, { 'Content-Type': 'application/json' })
      res.end(text)
    }, scripted?.delay_ms ?? 0)
  })
})

server.listen(0, '127.0.0.1', () => process.stdout.write(`port ${server.address().port}\n`))

const rl = readline.createInterface({ input: process.stdin })
rl.on('line', (line) => {
  if (!line.trim()) return
  const c = JSON.parse(line)
  if (c.cmd === 'members') members = c.rooms ?? {}
  else if (c.cmd === 'answer') scripted = c
  else if (c.cmd === 'requests') process.stdout.write('requests ' + JSON.stringify(recorded) + '\n')
})
rl.on('close', () => process.exit(0))
