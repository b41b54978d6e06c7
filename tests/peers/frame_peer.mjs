// A WebSocket server on 127.0.0.1 that reads frames one by one, as they arrive on the wire, and
// answers nothing after the handshake. Prints "port N" once listening, then one line a frame:
//   frame {"conn":1,"fin":true,"opcode":2,"length":N,"payload":"hex of the first 16 bytes"}
// and "closed {"conn":1}" when a connection ends.
import crypto from 'node:crypto'
import http from 'node:http'

const server = http.createServer()
let nextId = 1

server.on('upgrade', (req, socket) => {
  const id = nextId++
  const accept = crypto.createHash('sha1')
    .update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64')
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
    `Sec-WebSocket-Accept: ${accept}\r\n\r\n`)
  let buf = Buffer.alloc(0)
  socket.on('data', (chunk) => {
    buf = Buffer.concat([buf, chunk])
    for (;;) {
      if (buf.length < 2) return
      const fin = (buf[0] & 0x80) !== 0
      const opcode = buf[0] & 0x0f
      const masked = (buf[1] & 0x80) !== 0
      let len = buf[1] & 0x7f
      let at = 2
      if (len === 126) { if (buf.length < 4) return; len = buf.readUInt16BE(2); at = 4 }
      else if (len === 127) { if (buf.length < 10) return; len = Number(buf.readBigUInt64BE(2)); at = 10 }
      const mask = masked ? buf.subarray(at, at + 4) : null
      if (masked) at += 4
      if (buf.length < at + len) return
      const payload = Buffer.from(buf.subarray(at, at + len))
      if (mask) for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3]
      buf = buf.subarray(at + len)
      process.stdout.write('frame ' + JSON.stringify({ conn: id, fin, opcode, length: len,
        payload: payload.subarray(0, 16).toString('hex') }) + '\n')
    }
  })
  socket.on('close', () => process.stdout.write('closed ' + JSON.stringify({ conn: id }) + '\n'))
  socket.on('error', () => {})
})

server.listen(0, '127.0.0.1', () => process.stdout.write(`port ${server.address().port}\n`))
process.stdin.on('end', () => process.exit(0))
process.stdin.resume()
