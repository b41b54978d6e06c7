// Codec checks for the application's tests.
//   node messages_check.mjs samples      prints the hex of each sample message, one a line
//   node messages_check.mjs roundtrip    reads hex lines; prints each re-encoded, or "error"
import readline from 'node:readline'
import { decode, encode, samples } from './messages.mjs'

const mode = process.argv[2]
if (mode === 'samples') {
  for (const m of samples()) process.stdout.write(encode(m).toString('hex') + '\n')
} else if (mode === 'roundtrip') {
  const rl = readline.createInterface({ input: process.stdin })
  for await (const line of rl) {
    try {
      const m = decode(Buffer.from(line.trim(), 'hex'))
      process.stdout.write(m.type + ' ' + encode(m).toString('hex') + '\n')
    } catch (e) {
      process.stdout.write('error\n')
    }
  }
} else {
  process.stderr.write('usage: messages_check.mjs samples|roundtrip\n')
  process.exit(2)
}
