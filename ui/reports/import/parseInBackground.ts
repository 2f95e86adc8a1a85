// Parsing a chosen file in a worker, with its progress; where no worker can start, on the page's own thread.
import { extensionOf } from './fileCheck'
import type { ParseMessage, ParseRequest } from './parseMessages'
import { ImportFileError, type DateOrder, type ImportEntry, type ParsedFile } from './types'

/** Fails with an ImportFileError whose message is for the user, or with an error that has none to give. */
export function parseInBackground(file: File, order: DateOrder | undefined, onProgress: (share: number) => void, signal?: AbortSignal): Promise<ParsedFile> {
  return new Promise((resolve, reject) => {
    let worker: Worker
    try {
      worker = new Worker(new URL('./parse.worker.ts', import.meta.url), { type: 'module' })
    } catch {
      resolve(parseHere(file, order, onProgress))
      return
    }
    const entries: ImportEntry[] = []
    let heard = false
    const finish = () => {
      worker.terminate()
      signal?.removeEventListener('abort', abort)
    }
    const abort = () => {
      finish()
      reject(new DOMException('Parsing was cancelled', 'AbortError'))
    }
    signal?.addEventListener('abort', abort)
    worker.onmessage = (event: MessageEvent<ParseMessage>) => {
      heard = true
      const m = event.data
      if (m.type === 'progress') onProgress(m.share)
      else if (m.type === 'entries') for (const e of m.entries) entries.push(e)
      else if (m.type === 'done') {
        finish()
        resolve({ format: m.format, entries })
      } else {
        finish()
        reject(m.message === null ? new Error('parse failed') : new ImportFileError(m.message))
      }
    }
    worker.onerror = (event) => {
      finish()
      // a worker that never ran (its script could not load here) leaves the work to this thread
      if (!heard) {
        event.preventDefault()
        resolve(parseHere(file, order, onProgress))
      } else reject(new Error(event.message))
    }
    worker.postMessage({ file, order } satisfies ParseRequest)
  })
}

async function parseHere(file: File, order: DateOrder | undefined, onProgress: (share: number) => void): Promise<ParsedFile> {
  const { parseFile } = await import('./parseFile')
  return parseFile(await file.text(), extensionOf(file.name), order, onProgress)
}
