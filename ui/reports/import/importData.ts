// What the view needs from a file's entries without holding them: the figures and names of the whole file,
// one page of the preview at a time, and the request text. The entries themselves stay where they were
// read (a worker), since a hundred thousand of them would weigh on the page's thread.
import { instanceIdsOf, projectNamesOf, tagNamesOf } from './names'
import { PAGE_SIZE, previewEntries, type PreviewFilter } from './preview'
import { importRequest, inFileRows } from './requestBody'
import { figuresOf, type ImportFigures } from './summary'
import type { ImportEntry, ImportFormat, ImportMapping, ParsedFile } from './types'

export interface FileSummary {
  format: ImportFormat
  entryCount: number
  invalidCount: number
  figures: ImportFigures
  /** Distinct names over all entries, valid or not, in order of first appearance. */
  projectNames: string[]
  tagNames: string[]
  instanceIds: string[]
}

export interface PreviewPage {
  /** Entries the filter and the query keep, over all pages. */
  total: number
  entries: ImportEntry[]
}

export class ImportData {
  private entries: ImportEntry[] = []

  load(parsed: ParsedFile): FileSummary {
    this.entries = parsed.entries
    const figures = figuresOf(parsed.entries)
    return {
      format: parsed.format,
      entryCount: parsed.entries.length,
      invalidCount: figures.skippedCount,
      figures,
      projectNames: projectNamesOf(parsed.entries),
      tagNames: tagNamesOf(parsed.entries),
      instanceIds: instanceIdsOf(parsed.entries),
    }
  }

  /** `page` counts from 1. */
  preview(filter: PreviewFilter, query: string, page: number): PreviewPage {
    const kept = previewEntries(this.entries, filter, query)
    return { total: kept.length, entries: kept.slice((page - 1) * PAGE_SIZE, page * PAGE_SIZE) }
  }

  requestText(projects: ImportMapping[], tags: ImportMapping[]): string {
    return JSON.stringify(importRequest(this.entries, projects, tags))
  }

  inFileRows(message: string): string {
    return inFileRows(message, this.entries)
  }
}
