// What the page asks the import worker and what it answers. Every question carries an id that its answer
// (and the progress of a parse) repeats.
import type { FileSummary, PreviewPage } from './importData'
import type { PreviewFilter } from './preview'
import type { DateOrder, ImportMapping } from './types'

export type SessionCall =
  | { op: 'parse'; file: File; order?: DateOrder }
  | { op: 'preview'; filter: PreviewFilter; query: string; page: number }
  /** The request as UTF-8 JSON. */
  | { op: 'request'; projects: ImportMapping[]; tags: ImportMapping[] }
  | { op: 'inFileRows'; message: string }

export interface SessionResults {
  parse: FileSummary
  preview: PreviewPage
  request: ArrayBuffer
  inFileRows: string
}

export type SessionAnswer =
  | { id: number; type: 'progress'; share: number }
  | { id: number; type: 'done'; value: unknown }
  /** `message` is meant for the user; null when the failure has none to give. */
  | { id: number; type: 'failed'; message: string | null }
