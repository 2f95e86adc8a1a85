// What the page and the parsing worker say to each other.
import type { DateOrder, ImportEntry, ImportFormat } from './types'

export interface ParseRequest {
  file: File
  order?: DateOrder
}

export type ParseMessage =
  | { type: 'progress'; share: number }
  | { type: 'entries'; entries: ImportEntry[] }
  | { type: 'done'; format: ImportFormat }
  /** `message` is meant for the user; null when the failure has none to give. */
  | { type: 'failed'; message: string | null }
