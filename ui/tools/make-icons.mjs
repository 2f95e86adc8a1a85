// Draws the product icon (a stopwatch) in its idle and running (red) variants into public/.
// Run by hand when the artwork changes: node tools/make-icons.mjs
import { writeFileSync, mkdirSync } from 'node:fs'
import { deflateSync } from 'node:zlib'

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})
const crc32 = (buf) => {
  let c = 0xffffffff
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}
const chunk = (type, data) => {
  const len = Buffer.alloc(4)
  len.writeUInt32BE(data.length)
  const td = Buffer.concat([Buffer.from(type), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(td))
  return Buffer.concat([len, td, crc])
}

function segDist(px, py, ax, ay, bx, by) {
  const dx = bx - ax, dy = by - ay
  const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
  return Math.hypot(px - ax - t * dx, py - ay - t * dy)
}

function png(size, [r, g, b]) {
  const rows = []
  const s = size / 32
  for (let y = 0; y < size; y++) {
    const row = [0]
    for (let x = 0; x < size; x++) {
      let cover = 0
      for (let sy = 0; sy < 4; sy++)
        for (let sx = 0; sx < 4; sx++) {
          const px = (x + (sx + 0.5) / 4) / s, py = (y + (sy + 0.5) / 4) / s
          const ring = Math.abs(Math.hypot(px - 16, py - 17) - 12) <= 1.5
          const hand = segDist(px, py, 16, 10, 16, 17) <= 1.5 || segDist(px, py, 16, 17, 21, 20) <= 1.5
          const crown = segDist(px, py, 12, 3, 20, 3) <= 1.5
          if (ring || hand || crown) cover++
        }
      row.push(r, g, b, Math.round((cover / 16) * 255))
    }
    rows.push(Buffer.from(row))
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(size, 0)
  ihdr.writeUInt32BE(size, 4)
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

function ico(pngData) {
  const head = Buffer.alloc(22)
  head.writeUInt16LE(0, 0); head.writeUInt16LE(1, 2); head.writeUInt16LE(1, 4)
  head[6] = 32; head[7] = 32; head[8] = 0; head[9] = 0
  head.writeUInt16LE(1, 10); head.writeUInt16LE(32, 12)
  head.writeUInt32LE(pngData.length, 14); head.writeUInt32LE(22, 18)
  return Buffer.concat([head, pngData])
}

const svg = (stroke) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" fill="none" stroke="${stroke}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"><circle cx="16" cy="17" r="12"/><path d="M16 10v7l5 3"/><path d="M12 3h8"/></svg>\n`

for (const [dir, rgb, hex] of [['public', [24, 24, 27], '#18181b'], ['public/active', [220, 38, 38], '#dc2626']]) {
  mkdirSync(dir, { recursive: true })
  writeFileSync(`${dir}/favicon.svg`, svg(hex))
  writeFileSync(`${dir}/favicon-96x96.png`, png(96, rgb))
  writeFileSync(`${dir}/apple-touch-icon.png`, png(180, rgb))
  writeFileSync(`${dir}/favicon.ico`, ico(png(32, rgb)))
}
