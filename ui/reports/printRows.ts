// The rows of the printed entry table as one piece of markup: a report of 10,000 entries renders as plain
// HTML in one go instead of as 60,000 component nodes. Every text comes from users, so all of it is escaped,
// and a colour is used only when it is a plain colour value.
import { formatDuration } from '../core/format'
import type { PdfReportData } from '../core/records'

type PrintEntry = PdfReportData['entries'][number]

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c])
}

const COLOR = /^(#[0-9a-f]{3,8}|[a-z]+|rgba?\([\d\s.,%]+\)|hsla?\([\d\s.,%deg]+\))$/i

function dot(color: string | null): string {
  return color && COLOR.test(color) ? `<span class="dot" style="background-color:${color}"></span>` : ''
}

export function entryRowsHtml(entries: PrintEntry[], dayLabel: (date: string) => string): string {
  const rows: string[] = []
  for (const e of entries) {
    rows.push(
      `<tr><td class="day">${escapeHtml(dayLabel(e.date))}</td>` +
        `<td>${escapeHtml(e.description || 'No description')}</td>` +
        `<td>${dot(e.projectColor)}${escapeHtml(e.projectName ?? '')}</td>` +
        `<td>${escapeHtml(e.tags.join(', '))}</td>` +
        `<td class="num">${formatDuration(e.durationSeconds)}</td>` +
        `<td class="bill">${e.billable ? '✓' : ''}</td></tr>`,
    )
  }
  return rows.join('')
}
