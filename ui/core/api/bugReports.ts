import { apiFetch } from './client'

export interface BugReportWrite {
  description: string
  pageUrl: string
  claritySessionUrl: string | null
}

export async function sendBugReport(body: BugReportWrite): Promise<void> {
  await apiFetch('/api/bug-reports', { method: 'POST', body })
}
