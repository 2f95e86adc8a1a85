import { describe, expect, it } from 'vitest'
import { entryRowsHtml } from './printRows'

const entry = {
  date: '2024-03-05', description: 'Plan', projectName: 'Web', projectColor: '#ff0000', tags: ['a', 'b'],
  durationSeconds: 360000, billable: true,
}
const label = (d: string) => `day ${d}`

// The text of each cell of each row (the markup has no nested tables and no line breaks).
function cells(html: string): string[][] {
  return html
    .split('</tr>')
    .filter((r) => r)
    .map((r) => [...r.matchAll(/<td[^>]*>(.*?)<\/td>/g)].map((m) => m[1].replace(/<span[^>]*><\/span>/g, '')))
}

describe('entryRowsHtml', () => {
  it('writes one row of six cells per entry, in order', () => {
    const html = entryRowsHtml(
      [entry, { ...entry, description: '', projectName: null, projectColor: null, tags: [], billable: false, durationSeconds: 5 }],
      label,
    )
    expect(cells(html)).toEqual([
      ['day 2024-03-05', 'Plan', 'Web', 'a, b', '100:00:00', '✓'],
      ['day 2024-03-05', 'No description', '', '', '00:00:05', ''],
    ])
    expect(html).toContain('<span class="dot" style="background-color:#ff0000"></span>')
  })

  it('escapes markup in user texts and drops colours that are not colours', () => {
    const html = entryRowsHtml(
      [{ ...entry, description: '<img src=x onerror=alert(1)>', projectName: 'A & "B"', tags: ["</td><td>x"], projectColor: 'red;background:url(x)' }],
      label,
    )
    expect(html).not.toContain('<img')
    expect(html).not.toContain('class="dot"')
    expect(cells(html)[0].slice(1, 4)).toEqual(['&lt;img src=x onerror=alert(1)&gt;', 'A &amp; &quot;B&quot;', '&lt;/td&gt;&lt;td&gt;x'])
  })
})
