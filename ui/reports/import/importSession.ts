// The page's side of the import worker: questions become promises. Where no worker can start (its script
// cannot load in some host), the same work runs on the page's own thread.
import { extensionOf } from './fileCheck'
import type { FileSummary, ImportData, PreviewPage } from './importData'
import type { PreviewFilter } from './preview'
import type { SessionAnswer, SessionCall, SessionResults } from './sessionMessages'
import { ImportFileError, type DateOrder, type ImportMapping } from './types'

interface Pending {
  resolve: (value: unknown) => void
  reject: (error: Error) => void
  progress?: (share: number) => void
}

export class ImportSession {
  private worker: Worker | null = null
  private local: ImportData | null = null
  private pending = new Map<number, Pending>()
  private nextId = 1
  private heard = false

  constructor() {
    try {
      this.worker = new Worker(new URL('./importSession.worker.ts', import.meta.url), { type: 'module' })
    } catch {
      return
    }
    this.worker.onmessage = (event: MessageEvent<SessionAnswer>) => {
      this.heard = true
      const m = event.data
      const p = this.pending.get(m.id)
      if (!p) return
      if (m.type === 'progress') p.progress?.(m.share)
      else {
        this.pending.delete(m.id)
        if (m.type === 'done') p.resolve(m.value)
        else p.reject(m.message === null ? new Error('import worker failed') : new ImportFileError(m.message))
      }
    }
    this.worker.onerror = (event) => {
      event.preventDefault()
      const waiting = [...this.pending.values()]
      this.pending.clear()
      this.worker?.terminate()
      this.worker = null
      // a worker that never answered could not start here: its work moves to this thread
      if (!this.heard) for (const p of waiting) p.reject(new WorkerUnavailable())
      else for (const p of waiting) p.reject(new Error(event.message || 'import worker failed'))
    }
  }

  private call<K extends SessionCall['op']>(call: Extract<SessionCall, { op: K }>, progress?: (share: number) => void): Promise<SessionResults[K]> {
    if (!this.worker) return this.here(call, progress)
    const worker = this.worker
    const id = this.nextId++
    return new Promise<SessionResults[K]>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject, progress })
      worker.postMessage({ id, call })
    }).catch((e: unknown) => {
      if (e instanceof WorkerUnavailable) return this.here(call, progress)
      throw e
    })
  }

  private async here<K extends SessionCall['op']>(call: Extract<SessionCall, { op: K }>, progress?: (share: number) => void): Promise<SessionResults[K]> {
    const { ImportData } = await import('./importData')
    const data = (this.local ??= new ImportData())
    const c = call as SessionCall
    switch (c.op) {
      case 'parse': {
        const { parseFile } = await import('./parseFile')
        return data.load(parseFile(await c.file.text(), extensionOf(c.file.name), c.order, progress)) as SessionResults[K]
      }
      case 'preview':
        return data.preview(c.filter, c.query, c.page) as SessionResults[K]
      case 'request':
        return new TextEncoder().encode(data.requestText(c.projects, c.tags)).buffer as SessionResults[K]
      case 'inFileRows':
        return data.inFileRows(c.message) as SessionResults[K]
    }
  }

  /** Fails with an ImportFileError whose message is for the user, or with an error that has none to give. */
  parse(file: File, order: DateOrder | undefined, progress: (share: number) => void): Promise<FileSummary> {
    return this.call({ op: 'parse', file, order }, progress)
  }

  preview(filter: PreviewFilter, query: string, page: number): Promise<PreviewPage> {
    return this.call({ op: 'preview', filter, query, page })
  }

  /** The import request of the valid entries and these mappings, as UTF-8 JSON. */
  request(projects: ImportMapping[], tags: ImportMapping[]): Promise<ArrayBuffer> {
    return this.call({ op: 'request', projects, tags })
  }

  /** A message of the service that names a row by its place among the entries sent, told in rows of the file. */
  inFileRows(message: string): Promise<string> {
    return this.call({ op: 'inFileRows', message })
  }

  dispose() {
    this.worker?.terminate()
    this.worker = null
    for (const p of this.pending.values()) p.reject(new DOMException('The import was left', 'AbortError'))
    this.pending.clear()
  }
}

class WorkerUnavailable extends Error {}
