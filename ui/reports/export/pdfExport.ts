// The PDF report's request and file name. The service takes the period as the days' midnights in UTC
// (it cuts the days in the caller's zone itself), not as the local instants the detailed report is asked for.
import type { PdfExportRequest } from '../../core/api/reports'
import type { Period } from '../filters/period'

export function pdfRequest(entryIds: string[], period: Period): PdfExportRequest {
  return { entryIds, from: `${period.from}T00:00:00.000Z`, to: `${period.to}T00:00:00.000Z` }
}

export function pdfFileName(dateFrom: string): string {
  return `orvella-report-${dateFrom || 'export'}.pdf`
}
