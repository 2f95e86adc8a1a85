// Offers a file made in the page to the user. Where it lands (a save dialog or the download folder) is the
// browser's or the desktop host's choice.

export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob)
  const a = document.createElement('a')
  a.href = url
  a.download = fileName
  a.rel = 'noopener'
  a.style.display = 'none'
  document.body.appendChild(a)
  a.click()
  a.remove()
  // Revoking at once can cancel the download in some engines; the browser has taken the bytes by then.
  setTimeout(() => URL.revokeObjectURL(url), 60_000)
}
