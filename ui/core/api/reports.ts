import type { PdfReportData } from '../records'
import { apiFetch } from './client'

/** The print view's data; the single-use token is the only credential. */
export const pdfReportData = (token: string) => apiFetch<PdfReportData>('/api/reports/pdf-data', { query: { token } })
