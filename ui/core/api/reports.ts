import type { CurrencyTotal, DashboardSummary, DetailedReport, PdfReportData } from '../records'
import { apiFetch } from './client'

export interface ReportPeriodQuery {
  /** ISO instants in UTC. */
  from: string
  to: string
  memberId?: string | null
}

/** The active workspace's detailed report of a period; the member only when one is chosen. */
export const detailedReport = ({ from, to, memberId }: ReportPeriodQuery) =>
  apiFetch<DetailedReport>('/api/reports/detailed', { query: memberId ? { from, to, memberId } : { from, to } })

export interface ReportFilterQuery {
  projectIds: string[]
  clientIds: string[]
  tagIds: string[]
  billable: boolean | null
}

/** The earnings of the period's entries that pass the report filters, worked out by the service. */
export const filteredEarnings = ({ from, to, memberId }: ReportPeriodQuery, f: ReportFilterQuery) => {
  const query: Record<string, string> = { from, to }
  if (memberId) query.memberId = memberId
  if (f.projectIds.length) query.projectIds = f.projectIds.join(',')
  if (f.clientIds.length) query.clientIds = f.clientIds.join(',')
  if (f.tagIds.length) query.tagIds = f.tagIds.join(',')
  if (f.billable !== null) query.billable = String(f.billable)
  return apiFetch<{ earnings: CurrencyTotal[] }>('/api/reports/earnings', { query })
}

/** The print view's data; the single-use token is the only credential. */
export const pdfReportData = (token: string) => apiFetch<PdfReportData>('/api/reports/pdf-data', { query: { token } })

export interface PdfExportRequest {
  entryIds: string[]
  /** Midnight UTC of the first and of the last day of the period, as ISO instants. */
  from: string
  to: string
}

/** The PDF report of the chosen entries, rendered by the service; the answer is the file itself. */
export const exportPdf = (body: PdfExportRequest) =>
  apiFetch<Blob>('/api/reports/export-pdf', {
    method: 'POST',
    body,
    headers: { accept: 'application/pdf, application/json' },
    responseType: 'blob',
  })

/** Today, this week and this month of the active workspace, everyone's or one member's. */
export const dashboardSummary = (memberId?: string | null) =>
  apiFetch<DashboardSummary>('/api/reports/summary', { query: memberId ? { memberId } : undefined })
