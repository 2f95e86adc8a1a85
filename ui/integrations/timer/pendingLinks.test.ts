import { describe, expect, it } from 'vitest'
import type { IntegrationCapabilities } from '../../core/api/integrations'
import type { TimeEntryLink } from '../../core/records'
import type { EnabledInstance } from '../store'
import { buildPendingLink, itemLabel, pendingFromSuggestion, putPendingLink, withPendingActivity } from './pendingLinks'

const caps: IntegrationCapabilities = {
  canLinkIssues: true, canPushTime: true, canLinkProjects: false, canImportProjects: false, canMultipleInstances: true,
}
const enabled: EnabledInstance[] = [
  { instanceId: 'rm-a', instanceName: 'A', adapterId: 'redmine', adapterName: 'Redmine', capabilities: caps },
  { instanceId: 'rm-b', instanceName: 'B', adapterId: 'redmine', adapterName: 'Redmine', capabilities: caps },
  { instanceId: 'gl', instanceName: '', adapterId: 'gitlab', adapterName: 'GitLab', capabilities: caps },
]
const link = (extra: Partial<TimeEntryLink>): TimeEntryLink => ({
  externalIssueId: '12', externalIssueKey: '#12', externalIssueTitle: 'Fix login', externalIssueUrl: 'https://t/12', ...extra,
})
const item = { id: '12', key: '#12', title: 'Fix login', url: 'https://t/12' }

describe('links taken over from a suggestion', () => {
  it.each([
    ['a link naming only its kind goes to the first enabled instance of that kind', [link({ integrationId: 'redmine' })], ['rm-a']],
    ['a link naming its instance keeps it', [link({ integrationId: 'redmine', instanceId: 'rm-b' })], ['rm-b']],
    ['a kind with no enabled instance has nowhere to go', [link({ integrationId: 'jira' })], []],
    ['an instance that is not enabled any more is left out', [link({ integrationId: 'redmine', instanceId: 'old' })], []],
    [
      'a second link for the same instance is left out',
      [link({ integrationId: 'redmine' }), link({ integrationId: 'redmine', instanceId: 'rm-a', externalIssueId: '13' })],
      ['rm-a'],
    ],
  ])('%s', (_what, links, instances) => {
    expect(pendingFromSuggestion(links, enabled).map((p) => p.instanceId)).toEqual(instances)
  })
  it('carries the item, type, kind and activity', () => {
    const [p] = pendingFromSuggestion([link({ instanceId: 'gl', linkType: 'project', activityId: 4 })], enabled)
    expect(p).toEqual({
      integrationId: 'gitlab', instanceId: 'gl', linkType: 'project', externalIssueId: '12', externalIssueKey: '#12',
      externalIssueTitle: 'Fix login', externalIssueUrl: 'https://t/12', activityId: 4,
    })
    expect(pendingFromSuggestion(undefined, enabled)).toEqual([])
  })
})

describe('pending links per instance', () => {
  const a = buildPendingLink('redmine', 'rm-a', 'issue', item, null)
  const b = buildPendingLink('redmine', 'rm-b', 'issue', item, 3)
  it('keeps one link per instance, replaced where it stood', () => {
    const next = buildPendingLink('redmine', 'rm-a', 'project', { ...item, id: '99' }, 5)
    expect(putPendingLink([a, b], next)).toEqual([next, b])
    expect(putPendingLink([b], a)).toEqual([b, a])
  })
  it('sets and clears the activity of one instance only', () => {
    expect(withPendingActivity([a, b], 'rm-a', 8).map((p) => p.activityId)).toEqual([8, 3])
    expect('activityId' in withPendingActivity([a, b], 'rm-b', null)[1]).toBe(false)
  })
  it('names a project link by its title and an issue by its key', () => {
    expect(itemLabel({ linkType: 'project', externalIssueKey: 'web', externalIssueTitle: 'Website' })).toBe('Website')
    expect(itemLabel({ externalIssueKey: '#12', externalIssueTitle: 'Fix login' })).toBe('#12')
  })
})
